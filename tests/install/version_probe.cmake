# Answers what the package version file says to a find_package request:
# cmake -DPACKAGE_FIND_VERSION=X.Y.Z -DPACKAGE_FIND_VERSION_MAJOR=X -DVERSION_FILE=... -P version_probe.cmake
include(${VERSION_FILE})
message("compatible=${PACKAGE_VERSION_COMPATIBLE}")
