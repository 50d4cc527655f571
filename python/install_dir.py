"""Prints the folder under an install prefix where the Python that runs this
looks for modules: the user's site folder for ~/.local, Debian's
lib/python3/dist-packages for /usr, the folder of sys.path under any other
prefix that has one (/usr/local/lib/python3.X/dist-packages), and otherwise
PREFIX/lib/python3.X/site-packages, which PYTHONPATH must then name.

Usage: python3 install_dir.py PREFIX
"""
import os
import site
import sys
import sysconfig


def install_dir(prefix):
    prefix = os.path.realpath(prefix)
    if prefix == os.path.realpath(site.USER_BASE):
        return site.getusersitepackages()
    if prefix == "/usr" and "deb_system" in sysconfig.get_scheme_names():
        return sysconfig.get_path("platlib", "deb_system", vars={"base": prefix, "platbase": prefix})
    for entry in sys.path:
        if entry and os.path.realpath(entry).startswith(prefix + "/lib/") and entry.endswith("-packages"):
            return os.path.join(prefix, os.path.relpath(os.path.realpath(entry), prefix))
    return sysconfig.get_path("platlib", "posix_prefix", vars={"base": prefix, "platbase": prefix})


if __name__ == "__main__":
    print(install_dir(sys.argv[1]))
