"""The build of the wheel behind `pip install .` (pyproject.toml has the
package's metadata): the extension dendsum._core is the project's CMake target
dendsum_python, configured for the Python that runs this, in Release, without
the tests. Everything the build writes goes into build/pip/, beside the CMake
presets' folders in build/."""
import os
import pathlib
import re
import shutil
import subprocess
import sys
import sysconfig

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent
BUILD_FOLDER = ROOT / "build" / "pip"


def project_version():
    """The VERSION of the project() call of the top-level CMakeLists.txt."""
    cmake_lists = ROOT / "CMakeLists.txt"
    found = re.search(r"^project\(\s*dendsum\s+VERSION\s+([0-9][0-9.]*)", cmake_lists.read_text(), re.MULTILINE)
    if found is None:
        sys.exit(f"{cmake_lists}: no project(dendsum VERSION ...) line")
    return found.group(1)


def build_jobs():
    """cmake --build's parallel options: none where CMAKE_BUILD_PARALLEL_LEVEL
    says how many jobs to run, as cmake reads it itself; otherwise a job for
    each processor."""
    if os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL"):
        return []
    return ["--parallel", str(os.cpu_count() or 1)]


class CMakeExtension(Extension):
    """An extension that CMake builds: setuptools compiles no source of it."""

    def __init__(self, name, target):
        super().__init__(name, sources=[])
        self.target = target


def cmake(arguments):
    """The exit status of cmake with arguments; exits naming the package to
    install where there is no cmake."""
    try:
        return subprocess.run(["cmake", *arguments]).returncode
    except FileNotFoundError:
        sys.exit("building dendsum._core needs CMake, which is not installed (apt-get install cmake)")


class CMakeBuild(build_ext):
    """Configures the project in the build's temporary folder, builds the
    extension's target and copies the library where the wheel takes it from."""

    def build_extension(self, ext):
        cmake_build = pathlib.Path(self.build_temp).resolve() / "cmake"
        configure = ["-S", str(ROOT), "-B", str(cmake_build), "-DCMAKE_BUILD_TYPE=Release", "-DDENDSUM_TESTS=OFF",
                     f"-DPython_EXECUTABLE={sys.executable}"]
        if cmake(configure) != 0:
            sys.exit(f"cmake could not configure the project in {cmake_build}: its messages above tell why")
        built = cmake_build / "python" / "dendsum" / ("_core" + sysconfig.get_config_var("EXT_SUFFIX"))
        if cmake(["--build", str(cmake_build), "--target", ext.target, *build_jobs()]) != 0 or not built.is_file():
            sys.exit(f"cmake did not build {ext.name} in {cmake_build}: it needs pybind11 (pybind11-dev) and the "
                     f"headers of {sys.executable} (python3-dev); its messages above tell what it found")
        destination = pathlib.Path(self.get_ext_fullpath(ext.name))
        destination.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, destination)


# setuptools' folders (build/lib*, build/temp*, build/bdist*, and the
# package's egg-info) all in one.
BUILD_FOLDER.mkdir(parents=True, exist_ok=True)
setup(
    version=project_version(),
    # In setup.py, as setuptools 66 has its [tool.setuptools] table in
    # pyproject.toml only as a beta: the package python/dendsum/ with its
    # stubs and py.typed, and nothing else of the folder.
    package_dir={"": "python"},
    packages=["dendsum"],
    package_data={"dendsum": ["py.typed", "*.pyi"]},
    include_package_data=False,
    ext_modules=[CMakeExtension("dendsum._core", target="dendsum_python")],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": str(BUILD_FOLDER)}, "egg_info": {"egg_base": str(BUILD_FOLDER)}},
)
