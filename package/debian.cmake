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
# One package per component: dendsum (the programs and their pages) and,
# where the Python module is built, python3-dendsum, as Debian's Python
# policy names the package of a public module; it needs no dendsum, as the
# module holds the core itself.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_DENDSUM_PACKAGE_NAME dendsum)
set(CPACK_DEBIAN_DENDSUM_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_DENDSUM_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
if(DENDSUM_PYTHON_MODULE)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-dendsum)
  set(CPACK_DEBIAN_PYTHON_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  # The module is built for one version of Python 3; numpy holds its arrays.
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "python3 (>= ${DENDSUM_PYTHON_VERSION}~), python3 (<< ${DENDSUM_PYTHON_NEXT_VERSION}), python3-numpy")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS python3-pandas)
  # After the summary line that every package of the project has.
  set(CPACK_DEBIAN_PYTHON_DESCRIPTION "The Python module dendsum: its summarise() reads a simulation table as
dendsum reads it and returns the time and the mean and two standard
deviations of the quantity's cytosol and submembrane compartments as numpy
arrays, the same numbers bit for bit, for one quantity or several in one
read; read_summary() reads a summary file back and Summary.write() writes
one as the command line does; columns() gives the raw values of a
quantity's columns. Summaries pickle, for process pools and Dask.")
endif()
set(CPACK_GENERATOR DEB)
include(CPack)
