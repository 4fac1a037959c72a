"""Finds and loads the native libraries, checks the record layout, declares
the six functions and installs the process's liblog logger.

Search order for every library: the directories in KYVORA_LIB_DIR (a path
list), the package's own directory (where `pip install` puts the libraries
it found in a build), then the normal loader path. liblog is also looked for
where Debian's android-liblog package puts it.
"""

import ctypes as C
import glob
import json
import os
import sysconfig
import threading
import warnings
from collections import namedtuple

from . import records as R

HERE = os.path.dirname(os.path.abspath(__file__))
LAYOUT_FILE = "kyvora_layout.json"


class LibraryNotFound(ImportError):
    """None of the places searched held a loadable library."""


class LayoutError(ImportError):
    """The ctypes records do not match the header the library was built from."""


class LayoutWarning(UserWarning):
    """No layout table was found; only the two record sizes were checked."""


def _search_dirs():
    dirs = [d for d in os.environ.get("KYVORA_LIB_DIR", "").split(os.pathsep) if d]
    dirs += [os.path.join(HERE, "lib"), HERE]
    return dirs


def _load(names, extra_dirs=(), tried=None):
    """Loads the first of names found in the search directories, then by bare
    name through the loader. Returns (CDLL, path or name)."""
    failed = []
    candidates = []
    for d in list(_search_dirs()) + list(extra_dirs):
        for n in names:
            if "*" in n:
                candidates += sorted(glob.glob(os.path.join(d, n)))
            elif os.path.exists(os.path.join(d, n)):
                candidates.append(os.path.join(d, n))
            else:
                failed.append("%s (no such file)" % os.path.join(d, n))
    candidates += [n for n in names if "*" not in n]
    for c in candidates:
        try:
            return C.CDLL(c, mode=C.RTLD_GLOBAL), c
        except OSError as e:
            failed.append("%s (%s)" % (c, str(e).split(": ")[-1] if "/" in c else "not on the loader path"))
    if tried is not None:
        tried += failed
    return None, None


def _loaded_path(soname_part):
    """The file a library was mapped from, as the loader resolved it."""
    try:
        with open("/proc/self/maps") as f:
            for line in f:
                p = line.split(None, 5)
                if len(p) == 6 and soname_part in os.path.basename(p[5].strip()):
                    return p[5].strip()
    except OSError:
        pass
    return None


def _load_all():
    tried = []
    multiarch = sysconfig.get_config_var("MULTIARCH") or ""
    android = [os.path.join(p, "android") for p in
               ("/usr/lib/" + multiarch if multiarch else "/usr/lib", "/usr/lib")]
    liblog, _ = _load(["liblog.so.0", "liblog.so"], android, tried)
    host, _ = _load(["libkyvora_host.so", "libkyvora_host.so.*"], (), tried)
    main, main_path = _load(["libostrel_kyvora.so", "libostrel_kyvora.so.*"], (), tried)
    missing = [n for n, lib in (("liblog", liblog), ("libkyvora_host.so", host),
                                ("libostrel_kyvora.so", main)) if lib is None]
    if missing:
        raise LibraryNotFound(
            "kyvora: cannot load %s. Set KYVORA_LIB_DIR to the directory holding the built "
            "libraries (e.g. build/lib). Tried:\n  %s" % (" and ".join(missing), "\n  ".join(tried)))
    if "/" not in main_path:
        main_path = _loaded_path("libostrel_kyvora.so") or main_path
    return liblog, host, main, main_path


def _find_layout(main_path):
    dirs = []
    if "/" in main_path:
        for d in (os.path.dirname(os.path.realpath(main_path)), os.path.dirname(os.path.abspath(main_path))):
            # Beside the library, or in the data folder of its installation
            # (lib/ or lib/<multiarch>/ next to share/).
            dirs += [d, os.path.join(d, "..", "share", "kyvora"), os.path.join(d, "..", "..", "share", "kyvora")]
    dirs += _search_dirs()
    for d in dirs:
        p = os.path.join(d, LAYOUT_FILE)
        if os.path.isfile(p):
            return p
    return None


liblog, libhost, lib, library_path = _load_all()
layout_path = _find_layout(library_path)
layout = {}
if C.sizeof(R.AlgoInput) != R.ALGO_INPUT_SIZE or C.sizeof(R.IntegrateInfo) != R.INTEGRATE_INFO_SIZE:
    raise LayoutError("kyvora: ctypes gives AlgoInput %d and IntegrateInfo %d bytes, the header %d and %d"
                      % (C.sizeof(R.AlgoInput), C.sizeof(R.IntegrateInfo), R.ALGO_INPUT_SIZE,
                         R.INTEGRATE_INFO_SIZE))
if layout_path is None:
    warnings.warn("kyvora: no %s beside %s; only the record sizes were checked"
                  % (LAYOUT_FILE, library_path), LayoutWarning, stacklevel=2)
else:
    with open(layout_path) as f:
        layout = json.load(f)
    _bad = R.check_layout(layout)
    if _bad:
        raise LayoutError("kyvora: the records differ from the header's (%s):\n  %s"
                          % (layout_path, "\n  ".join(_bad)))

# ---- the six functions --------------------------------------------------

_vp = C.c_void_p
_i32 = C.c_int32
_pinfo = C.POINTER(R.IntegrateInfo)

lib.KyAlgoInit.argtypes = [C.POINTER(_vp), _i32]
lib.KyAlgoDeInit.argtypes = [_vp]
lib.KyAlgoIntegrateInfo.argtypes = [_vp, C.POINTER(R.AlgoInput), _pinfo]
lib.KyAlgoChoose.argtypes = [_vp, _pinfo, C.POINTER(R.ChooseResult), _i32]
lib.KyAlgoCompare.argtypes = [_vp, _pinfo, _pinfo, C.POINTER(_i32), _i32]
lib.KyAlgoSimilar.argtypes = [_vp, _pinfo, _pinfo, C.POINTER(C.c_uint8), C.POINTER(_i32),
                              C.c_uint8, C.c_uint8]
for _f in ("KyAlgoInit", "KyAlgoDeInit", "KyAlgoIntegrateInfo", "KyAlgoChoose", "KyAlgoCompare",
           "KyAlgoSimilar"):
    getattr(lib, _f).restype = _i32

libhost.__system_property_get.argtypes = [C.c_char_p, C.c_char_p]
libhost.__system_property_get.restype = C.c_int
libhost.__system_property_set.argtypes = [C.c_char_p, C.c_char_p]
libhost.__system_property_set.restype = C.c_int
libhost.kyvora_host_set_device_root.argtypes = [C.c_char_p]
libhost.kyvora_host_set_device_root.restype = C.c_int

_libc = C.CDLL(None)
free = _libc.free
free.argtypes = [_vp]
free.restype = None

PROP_VALUE_MAX = 92


def get_property(name):
    buf = C.create_string_buffer(PROP_VALUE_MAX)
    n = libhost.__system_property_get(name.encode(), buf)
    return buf.raw[:n].decode("utf-8", "replace")


def set_property(name, value):
    if libhost.__system_property_set(str(name).encode(), str(value).encode()) != 0:
        raise ValueError("cannot set property %r to %r (name or value too long)" % (name, value))


# ---- log capture ----------------------------------------------------------

PRIORITIES = {"verbose": 2, "debug": 3, "info": 4, "warn": 5, "error": 6, "fatal": 7, "none": 8}
PRIORITY_NAMES = {v: k for k, v in PRIORITIES.items()}


class LogLine(namedtuple("LogLine", "priority tag message")):
    """One line the library wrote: liblog priority (3 debug .. 6 error), tag, text."""
    __slots__ = ()

    @property
    def level(self):
        return PRIORITY_NAMES.get(self.priority, str(self.priority))

    @property
    def text(self):
        """The message without the "Kyvora_Function<NN>: " prefix."""
        m = self.message
        i = m.find(">: ")
        return (m[i + 3:] if i >= 0 and m.startswith("Kyvora_") else m).rstrip("\r\n")

    @property
    def line(self):
        """The line number the library gives the line (0 when not numbered)."""
        m = self.message
        i, j = m.find("<"), m.find(">: ")
        return int(m[i + 1:j]) if m.startswith("Kyvora_") and 0 < i < j and m[i + 1:j].isdigit() else 0

    @property
    def letter(self):
        return {2: "V", 3: "D", 4: "I", 5: "W", 6: "E", 7: "F"}.get(self.priority, "?")

    @property
    def function(self):
        """The library function that wrote the line ("" when not named)."""
        m = self.message
        i = m.find("<")
        return m[7:i] if m.startswith("Kyvora_") and i > 7 else ""

    def __str__(self):
        return "%s %s: %s" % (self.level[0].upper(), self.tag, self.message.rstrip())


class _LoggerData(C.Structure):
    _fields_ = [("struct_size", C.c_size_t), ("buffer_id", C.c_int), ("priority", C.c_int),
                ("tag", C.c_char_p), ("file", C.c_char_p), ("line", C.c_uint)]


_LOGGER = C.CFUNCTYPE(None, C.POINTER(_LoggerData), C.c_char_p)
_tls = threading.local()
# Lines outside a call of this package (or every line, once set) at or above
# this priority are written to stderr the way liblog does.
_stderr_floor = [PRIORITIES["warn"], False]

liblog.__android_log_set_logger.argtypes = [_LOGGER]
liblog.__android_log_set_logger.restype = None
liblog.__android_log_set_minimum_priority.argtypes = [C.c_int]
liblog.__android_log_set_minimum_priority.restype = C.c_int
_stderr_logger = liblog.__android_log_stderr_logger
_stderr_logger.argtypes = [C.POINTER(_LoggerData), C.c_char_p]
_stderr_logger.restype = None


def _on_line(data, msg):
    try:
        d = data.contents
        sink = getattr(_tls, "sink", None)
        if sink is not None:
            sink.append(LogLine(d.priority, (d.tag or b"").decode("utf-8", "replace"),
                                (msg or b"").decode("utf-8", "replace")))
        if d.priority >= _stderr_floor[0] and (sink is None or _stderr_floor[1]):
            _stderr_logger(data, msg)
    except BaseException:  # never let an exception unwind into the library
        pass


_logger_ref = _LOGGER(_on_line)
liblog.__android_log_set_logger(_logger_ref)
# Every line reaches the logger; the library itself gates its debug lines
# on vendor.Kyvora.printLog.
_saved_priority = liblog.__android_log_set_minimum_priority(PRIORITIES["debug"])


def _restore_logger():
    liblog.__android_log_set_minimum_priority(_saved_priority)
    liblog.__android_log_set_logger(C.cast(_stderr_logger, _LOGGER))


import atexit  # noqa: E402

atexit.register(_restore_logger)


class capture:
    """Collects the lines this thread's library calls write while active."""
    __slots__ = ("lines", "_prev")

    def __enter__(self):
        self.lines = []
        self._prev = getattr(_tls, "sink", None)
        _tls.sink = self.lines
        return self.lines

    def __exit__(self, *exc):
        _tls.sink = self._prev
        return False


def set_stderr_level(level):
    """Which library lines also go to stderr: "debug", "info", "warn", "error"
    or "none" for every line; None for the default (lines written outside
    this package's calls, at warn and above; the lines of its own calls are
    only collected)."""
    if level is None:
        _stderr_floor[:] = [PRIORITIES["warn"], False]
        return
    if level not in PRIORITIES:
        raise ValueError("level must be one of %s or None" % ", ".join(PRIORITIES))
    _stderr_floor[:] = [PRIORITIES[level], True]
