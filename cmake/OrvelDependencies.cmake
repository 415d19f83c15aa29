# The system's jsoncpp and tinyxml2, whose interfaces liborvel_utils offers to its clients, and
# the camera logging library.

set(ORVEL_JSONCPP_MIN_VERSION 1.9.5)
set(ORVEL_TINYXML2_MIN_VERSION 9.0.0)

find_package(jsoncpp CONFIG QUIET)
if(NOT jsoncpp_FOUND)
    message(FATAL_ERROR "jsoncpp ${ORVEL_JSONCPP_MIN_VERSION} or later is required and was not "
        "found. On Debian: apt-get install libjsoncpp-dev (add :armhf for the 32-bit ARM build).")
endif()
if(jsoncpp_VERSION VERSION_LESS ORVEL_JSONCPP_MIN_VERSION)
    message(FATAL_ERROR "jsoncpp ${jsoncpp_VERSION} is too old: ${ORVEL_JSONCPP_MIN_VERSION} or "
        "later is required (for the reader settings skipBom and allowTrailingCommas).")
endif()
if(NOT TARGET JsonCpp::JsonCpp)
    add_library(JsonCpp::JsonCpp INTERFACE IMPORTED)
    set_target_properties(JsonCpp::JsonCpp PROPERTIES INTERFACE_LINK_LIBRARIES jsoncpp_lib)
endif()

find_package(tinyxml2 CONFIG QUIET)
if(NOT tinyxml2_FOUND)
    message(FATAL_ERROR "tinyxml2 ${ORVEL_TINYXML2_MIN_VERSION} or later is required and was not "
        "found. On Debian: apt-get install libtinyxml2-dev (add :armhf for the 32-bit ARM build).")
endif()
if(tinyxml2_VERSION VERSION_LESS ORVEL_TINYXML2_MIN_VERSION)
    message(FATAL_ERROR "tinyxml2 ${tinyxml2_VERSION} is too old: ${ORVEL_TINYXML2_MIN_VERSION} "
        "or later is required (for InsertNewChildElement, 64-bit unsigned attributes and the "
        "500-level nesting limit).")
endif()
message(STATUS "jsoncpp ${jsoncpp_VERSION}, tinyxml2 ${tinyxml2_VERSION}")

# The device's camera logging library where it exists; otherwise our host stand-in.
if(NOT ORVEL_USE_LOG_STANDIN)
    find_library(ORVEL_DEVICE_LOG_LIBRARY NAMES orvel_log)
    find_path(ORVEL_DEVICE_LOG_INCLUDE_DIR NAMES orvel_log.h)
endif()
if(ORVEL_DEVICE_LOG_LIBRARY AND ORVEL_DEVICE_LOG_INCLUDE_DIR AND NOT ORVEL_USE_LOG_STANDIN)
    message(STATUS "Camera logging library: ${ORVEL_DEVICE_LOG_LIBRARY}")
    add_library(orvel::log UNKNOWN IMPORTED)
    set_target_properties(orvel::log PROPERTIES
        IMPORTED_LOCATION ${ORVEL_DEVICE_LOG_LIBRARY}
        INTERFACE_INCLUDE_DIRECTORIES ${ORVEL_DEVICE_LOG_INCLUDE_DIR})
    set(ORVEL_LOG_STANDIN OFF)
else()
    message(STATUS "Camera logging library: host stand-in (platform/orvel_log)")
    add_subdirectory(${PROJECT_SOURCE_DIR}/platform/orvel_log ${PROJECT_BINARY_DIR}/platform/orvel_log)
    set(ORVEL_LOG_STANDIN ON)
endif()
