"""Prints where, relative to an install prefix, this interpreter finds packages.

Used by CMake at configure time: argument 1 is the install prefix.
"""

import os
import sys
import sysconfig

prefix = os.path.normpath(sys.argv[1])
schemes = sysconfig.get_scheme_names()
if prefix == "/usr" and "deb_system" in schemes:
    # Debian's own packages: /usr/lib/python3/dist-packages.
    folder = sysconfig.get_path("purelib", "deb_system", vars={"base": "/usr"})
    base = "/usr"
elif "posix_local" in schemes:
    # Debian's interpreter reads <prefix>/lib/python3.X/dist-packages for
    # /usr/local; the same layout serves any other prefix.
    folder = sysconfig.get_path("purelib", "posix_local", vars={"base": "/usr"})
    base = "/usr/local"
else:
    folder = sysconfig.get_path("purelib", "posix_prefix", vars={"base": prefix})
    base = prefix
print(os.path.relpath(folder, base))
