// orvel::ISingleton<T>: the one process-wide object of type T, created on first use.
//
// The object is the function-local static MySingleton of getInstance(). Its storage and the guard
// of its one-time initialisation are exported by liborvel_utils with weak binding, so every module
// that reaches it gets the same object.
//
// Thread safety: concurrent first callers wait until construction is done; a construction that
// throws reaches its caller and the next call tries again.
// Lifetime: destroyed by the process's exit handlers; it must not be used after that.
#pragma once

#include "../Export.h"

namespace orvel {

template <typename T>
class ORVEL_EXPORT ISingleton {
public:
    ISingleton(const ISingleton&) = delete;
    ISingleton& operator=(const ISingleton&) = delete;

    // T befriends ISingleton<T> so that only this accessor constructs and destroys it.
    static T& getInstance() {
        static T MySingleton;
        return MySingleton;
    }

protected:
    ISingleton() = default;
    virtual ~ISingleton() = default;
};

}  // namespace orvel
