# The Debian package: `cpack -G DEB` in a build directory writes
# dendsum_VERSION_ARCH.deb with what `cmake --install` installs, under /usr.
set(CPACK_PACKAGE_NAME dendsum)
set(CPACK_PACKAGE_VENDOR "dendsum developers")
set(CPACK_PACKAGE_CONTACT "dendsum developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "summarise the dendrite compartments of a simulation table")
set(CPACK_PACKAGE_DESCRIPTION "dendsum reads a wide text table of a neuron simulation, one column per
compartment and quantity, and writes for every time step the mean and two
standard deviations of one quantity over the cytosol and the submembrane
compartments of the dendrite. dendsum-plot draws such a summary into a PNG.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# The plot tool runs with the system's Python and its matplotlib; the shared
# libraries of the binary are found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_DEPENDS python3-matplotlib)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# A cross-built package is for the processor it was built for.
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
endif()
set(CPACK_GENERATOR DEB)
include(CPack)
