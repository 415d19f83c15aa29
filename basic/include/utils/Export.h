// Visibility of liborvel_utils' interface.
//
// The library is built with hidden visibility by default; only what is marked here reaches its
// dynamic symbol table. Templates marked ORVEL_EXPORT keep their weak binding, so every module
// of the process that instantiates one binds to a single definition.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
#define ORVEL_EXPORT __attribute__((visibility("default")))
#define ORVEL_HIDDEN __attribute__((visibility("hidden")))
#else
#define ORVEL_EXPORT
#define ORVEL_HIDDEN
#endif
