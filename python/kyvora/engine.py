"""The engine: one library handle and the four per-frame calls.

Process-wide state (documented in the README): the liblog logger, the
system properties and the library's three switches, which it re-reads at
every start (KyAlgoInit), and the device root. Engines start one at a time
under a lock; after that, one Engine per thread runs in parallel, and calls
on one Engine are serialised.
"""

import atexit
import ctypes as C
import os
import shutil
import tempfile
import threading
import time
import weakref

import numpy as np

from . import _native as N
from . import records as R
from .names import choose_cls_name
from .stream import Frame

OK = 1
ERR_HANDLE = 0
ERR_INPUT = -3
SCENE_MODE_DEFAULT = 72
PRINT_LOG = "vendor.Kyvora.printLog"
KEY_FILE_NAME = "libQuillet.key"
DECRYPT_LIB_PATH = "/vendor/lib64/libQuillet.so"


class Error(Exception):
    """A library call did not answer 1: .code is its return code (0 missing
    handle or failed start, -3 missing pointer, bad input or failed
    operation), .function the call, .log_line the last error line it wrote."""

    result = None  # KyAlgoIntegrateInfo: the Result as the library left it
    choice = None  # KyAlgoChoose: the Choice as the library left it

    def __init__(self, function, code, log_line=None, lines=()):
        self.function, self.code, self.log_line, self.lines = function, code, log_line, list(lines)
        msg = "%s answered %s" % (function, code)
        if log_line:
            msg += ": " + log_line
        super().__init__(msg)


class ConfigError(Error):
    """The configuration file given to Engine could not be used; the library
    would have run on its built-in parameters. .code is None."""

    def __init__(self, reason, lines=()):
        Error.__init__(self, "KyAlgoInit", None, reason, lines)
        self.args = (reason,)

    def __str__(self):
        return self.log_line


def _last_error(lines):
    for ln in reversed(lines):
        if ln.priority >= N.PRIORITIES["error"]:
            return ln.text
    return lines[-1].text if lines else None


_clock = time.perf_counter
_start_lock = threading.RLock()
_live = weakref.WeakSet()


@atexit.register
def _close_all():
    # Before the package's logger goes (atexit runs this first).
    for eng in list(_live):
        try:
            eng.close()
        except Exception:
            pass

_trace_engines = [0, None]  # live tracing engines, printLog value before the first


def config_device_path(scene_mode):
    """Where the library looks for its configuration file in a scene mode."""
    return "/odm/etc/camera/semanticEngine/Kyvora/" + (
        "KYConfig_AC.xml" if scene_mode == SCENE_MODE_DEFAULT else "KYConfig_NN.xml")


def _xml_error(path):
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        return "cannot read '%s': %s" % (path, e.strerror or e)
    if data[:4] == b"QLCF":
        return "the file is encrypted and was not decrypted (no working decrypt library or key)"
    import xml.etree.ElementTree as ET
    try:
        ET.fromstring(data)
    except ET.ParseError as e:
        return "not valid XML: %s" % e
    return "the file is not valid XML"


def config_reason(lines, path):
    """Why KyAlgoInit did not load the configuration file, read from the
    lines it wrote (as kyvora-replay reads them)."""
    missing = list_short = root_wrong = decrypt_fail = None
    xml_fail = decrypted_xml_fail = decrypted = False
    for ln in lines:
        t, fn = ln.text, ln.function
        if fn == "GetDecryptBuffer" and "Sucess." in t and "Decrypt " in t:
            decrypted = True
        if "config Value failure " in t:
            missing = t[t.find("failure ") + 8:].rstrip("!")
        if "get actionLv2Elt error!" in t:
            list_short = ("AnimalActionAssesmentAlgoParams has fewer <Action> entries than actionAnimalClsNum"
                          if fn == "ReadAnimalActionAssAlgoParams" else
                          "ActionAssesmentAlgoParams has fewer <Action> entries than actionClsNum")
        if "load KYParamConfig config file fail!" in t:
            root_wrong = "the first element is not <KYParamConfig>"
        if "load KYParamConfig config file path fail!" in t:
            if fn == "GetXMLConfigDecrypt":
                decrypted_xml_fail = True
            else:
                xml_fail = True
        if fn == "GetDecryptBuffer" and ("Failed" in t or "dlsym failed" in t):
            decrypt_fail = ("the decrypt library has no decrypt function" if "dlsym" in t else
                            "the decrypt component could not decrypt the file (wrong key?)")
    if list_short:
        reason = list_short
    elif missing:
        reason = "key or section <%s> is missing, empty or out of range" % missing
    elif root_wrong:
        reason = root_wrong
    elif decrypted_xml_fail:
        reason = "the decrypted text is not valid XML"
    elif xml_fail:
        reason = _xml_error(path)
    else:
        reason = "the library did not report a load"
    if decrypt_fail and not decrypted:
        reason = decrypt_fail + "; read as plain text: " + reason
    return reason


class Result:
    """What KyAlgoIntegrateInfo wrote for one frame. .info is the record (the
    library's buffers already copied out and freed, their pointers null; the
    action entries' confidence pointers null as well), .rc the return code,
    .conf_list / .animal_conf_list the confidences as lists, .dump_image the
    luma copy (vendor.Kyvora.isDump) as an array or None, .log the lines of
    the call when the engine traces. Record fields read through: r.faceScore."""

    __slots__ = ("info", "rc", "conf_list", "animal_conf_list", "dump_image", "log")

    def __getattr__(self, name):
        try:
            return getattr(object.__getattribute__(self, "info"), name)
        except AttributeError:
            raise AttributeError("Result has no field %r" % name) from None

    def __repr__(self):
        i = self.info
        return ("Result(frameTimeMs=%d, mainPersonCnt=%d, faceScore=%g, clarity=%g, autoCls=%d)"
                % (i.frameTimeMs, i.mainPersonCnt, i.faceScore, i.clarity, i.autoCls))


class Choice:
    """KyAlgoChoose's answer: .score (> 0 when chosen, -1.0 when not),
    .choose_cls and its .name, .answered (whether the rule wrote the result
    at all), .keeper (answered and score > 0), .log, and .why: the deciding
    line of the rule when the engine traces."""

    __slots__ = ("score", "choose_cls", "answered", "log", "why")

    @property
    def keeper(self):
        return self.answered and self.score > 0.0

    @property
    def name(self):
        return choose_cls_name(self.choose_cls)

    def __repr__(self):
        return "Choice(score=%g, choose_cls=%d (%s), keeper=%s)" % (
            self.score, self.choose_cls, self.name, self.keeper)


class Comparison(int):
    """KyAlgoCompare's answer, -1 (A is better) or 1 (B is better); .log."""
    log = ()


class Similarity:
    """KyAlgoSimilar's answer: .is_similar, .distance (0..144, None when the
    hashes were not compared), .log. True when similar."""

    __slots__ = ("is_similar", "distance", "log")

    def __bool__(self):
        return self.is_similar

    def __repr__(self):
        return "Similarity(is_similar=%s, distance=%s)" % (self.is_similar, self.distance)


# free() without argument types takes the record's typed pointers as they are.
_free = C.CDLL(None).free
_free.restype = None
_ENTRY_CONF = R.IntegrateInfo.actionEntry.offset + R.KyPersonAction.confList.offset
_ENTRY_SIZE = C.sizeof(R.KyPersonAction)


def _why(lines):
    return lines[-1].text if lines else None


def _record(x, what):
    if x is None:
        return None
    if isinstance(x, Result):
        return C.byref(x.info)
    if isinstance(x, R.IntegrateInfo):
        return C.byref(x)
    raise TypeError("%s must be a Result, an IntegrateInfo or None, not %s" % (what, type(x).__name__))


class Engine:
    """One started library: Engine(scene_mode=72, config=None,
    decrypt_lib=None, key=None, props={}, trace=False).

    config: a configuration file (plain or encrypted) the library reads at
    start-up from a temporary device root (removed by close()); a file the
    library cannot use raises ConfigError. decrypt_lib: the decrypt component
    for an encrypted config, placed as /vendor/lib64/libQuillet.so; key: its
    key file (or the key as bytes), placed beside it. props: system
    properties set for the start. trace: sets vendor.Kyvora.printLog while
    the engine lives and attaches the lines of each call to its answer.

    A context manager; close() (or leaving the with block) releases it."""

    def __init__(self, scene_mode=SCENE_MODE_DEFAULT, config=None, decrypt_lib=None, key=None,
                 props=None, trace=False):
        self.scene_mode = int(scene_mode)
        self.trace = bool(trace)
        self.config = os.fspath(config) if config is not None else None
        self._handle = C.c_void_p()
        self._lock = threading.Lock()
        self._root = None
        self._tracing = False
        self.init_log = []
        self.last_log = []
        self.library_seconds = 0.0  # inside integrate, choose, compare and similar
        self.config_loaded = self.decrypted = self.bypassed = False
        props = dict(props or {})
        if self.trace and str(props.get(PRINT_LOG, "1")) in ("", "0"):
            raise ValueError("trace=True needs %s on; drop it from props" % PRINT_LOG)
        if (decrypt_lib is not None or key is not None) and config is None:
            raise ValueError("decrypt_lib and key belong to an encrypted config; give config too")
        with _start_lock:
            try:
                self._start(props, decrypt_lib, key)
            except BaseException:
                self._release()
                raise
        _live.add(self)

    # -- start and stop -------------------------------------------------

    def _layout_root(self, decrypt_lib, key):
        self._root = tempfile.mkdtemp(prefix="kyvora-py-")

        def place(src, device_path, data=None):
            dst = os.path.join(self._root, device_path.lstrip("/"))
            os.makedirs(os.path.dirname(dst), exist_ok=True)
            if data is not None:
                with open(dst, "wb") as f:
                    f.write(data)
            else:
                shutil.copyfile(src, dst)
            return dst

        place(self.config, config_device_path(self.scene_mode))
        if decrypt_lib is not None:
            place(os.fspath(decrypt_lib), DECRYPT_LIB_PATH)
        if key is not None:
            where = os.path.join(os.path.dirname(DECRYPT_LIB_PATH), KEY_FILE_NAME)
            if isinstance(key, (bytes, bytearray)):
                data = bytes(key)
                if len(data) == 32:
                    data = data.hex().encode() + b"\n"
                os.chmod(place(None, where, data), 0o600)
            else:
                place(os.fspath(key), where)

    def _start(self, props, decrypt_lib, key):
        if self.config is not None:
            if not os.path.isfile(self.config) or not os.access(self.config, os.R_OK):
                raise ConfigError("cannot read configuration file '%s'" % self.config)
            self._layout_root(decrypt_lib, key)
        saved = {}
        try:
            if self.trace:
                if _trace_engines[0] == 0:
                    _trace_engines[1] = N.get_property(PRINT_LOG)
                    N.set_property(PRINT_LOG, "1")
                _trace_engines[0] += 1
                self._tracing = True
            for name, value in props.items():
                if name == PRINT_LOG and self._tracing:
                    continue
                saved[name] = N.get_property(name)
                N.set_property(name, ("1" if value else "0") if isinstance(value, bool) else value)
            if self._root is not None and N.libhost.kyvora_host_set_device_root(self._root.encode()) != 0:
                raise ConfigError("the library refused the device root %s" % self._root)
            try:
                with N.capture() as lines:
                    rc = N.lib.KyAlgoInit(C.byref(self._handle), self.scene_mode)
            finally:
                if self._root is not None:
                    N.libhost.kyvora_host_set_device_root(None)
        finally:
            # The library has read the switches; later starts see the old values.
            for name, value in saved.items():
                N.set_property(name, value)
        self.init_log = lines
        if rc != OK:
            raise Error("KyAlgoInit", rc, _last_error(lines) or "scene mode %d" % self.scene_mode, lines)
        self.config_loaded = any("Load xml success" in ln.message for ln in lines)
        self.decrypted = any(ln.function == "GetDecryptBuffer" and "Decrypt " in ln.text and "Sucess." in ln.text
                             for ln in lines)
        self.bypassed = not self._handle.value
        if self.config is not None and not self.config_loaded and not self.bypassed:
            raise ConfigError("configuration file '%s' was not loaded by the library: %s"
                              % (self.config, config_reason(lines, self.config)), lines)

    def _release(self):
        if self._handle.value:
            with N.capture() as lines:
                N.lib.KyAlgoDeInit(self._handle)
            self.last_log = lines
            self._handle = C.c_void_p()
        if self._tracing:
            self._tracing = False
            with _start_lock:
                _trace_engines[0] -= 1
                if _trace_engines[0] == 0:
                    N.set_property(PRINT_LOG, _trace_engines[1] or "")
        if self._root is not None:
            shutil.rmtree(self._root, ignore_errors=True)
            self._root = None

    def close(self):
        """Releases the handle (KyAlgoDeInit) and removes the device root.
        Calls after close() reach the library without a handle (code 0)."""
        with self._lock:
            self._release()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def __del__(self):
        try:
            if self._handle.value or self._root is not None or self._tracing:
                self._release()
        except Exception:
            pass

    @property
    def handle(self):
        """The library handle as an integer (0 after close)."""
        return self._handle.value or 0

    # -- the four calls ---------------------------------------------------

    def _call(self, name, fn, *args):
        with self._lock, N.capture() as lines:
            t = _clock()
            rc = fn(self._handle, *args)
            self.library_seconds += _clock() - t
        self.last_log = lines
        if rc != OK:
            raise Error(name, rc, _last_error(lines), lines)
        return lines

    def integrate(self, frame, start=None):
        """KyAlgoIntegrateInfo on a Frame (None hands the library a null
        input). The record starts zeroed with the frame's host fields and
        autoCls -1, as kyvora-replay does, or as a copy of start."""
        info = R.IntegrateInfo()
        if start is not None:
            C.memmove(C.byref(info), C.byref(start.info if isinstance(start, Result) else start),
                      R.INTEGRATE_INFO_SIZE)
            info.confList = info.animalConfList = info.dumpImage = None
        if frame is not None:
            if not isinstance(frame, Frame):
                raise TypeError("integrate() takes a kyvora.Frame or None, not %s" % type(frame).__name__)
            if start is None:
                h = frame.host
                info.isShutterLagFrame = h["isShutterLagFrame"]
                info.keepShutterLagRef = h["keepShutterLagRef"]
                info.validObjectCnt = h["validObjectCnt"]
                info.validNoMainObjectCnt = h["validNoMainObjectCnt"]
                info.noValidNoMainObjectCnt = h["noValidNoMainObjectCnt"]
                info.peopleSpread = h["peopleSpread"]
            inp = C.byref(frame.input)
        else:
            inp = None
        if start is None:
            info.autoCls = -1
        res = Result()
        res.info = info
        with self._lock, N.capture() as lines:
            t = _clock()
            rc = N.lib.KyAlgoIntegrateInfo(self._handle, inp, C.byref(info))
            self.library_seconds += _clock() - t
        self.last_log = lines
        self._take_buffers(res, frame)
        res.rc = rc
        res.log = lines if self.trace else []
        if rc != OK:
            err = Error("KyAlgoIntegrateInfo", rc, _last_error(lines), lines)
            err.result = res
            raise err
        return res

    @staticmethod
    def _take_buffers(res, frame):
        """Copies the library's heap buffers out of the record and frees them
        at once, so nothing leaks and nothing points into freed memory."""
        info = res.info
        conf, aconf, dump = info.confList, info.animalConfList, info.dumpImage
        n, m = info.actionClsNum, info.actionAnimalClsNum
        res.conf_list = conf[:n] if conf and n > 0 else []
        res.animal_conf_list = aconf[:m] if aconf and m > 0 else []
        res.dump_image = None
        if dump:
            w, h = info.width, info.height
            if w > 0 and h > 0:
                res.dump_image = np.ctypeslib.as_array(dump, shape=(h * w,)).copy().reshape(h, w)
            _free(dump)
        if conf:
            _free(conf)
        if aconf:
            _free(aconf)
        info.confList = info.animalConfList = info.dumpImage = None
        # The copied action entries point at the frame's confidence lists.
        if frame is not None and frame._conf_arrays:
            base = C.addressof(info)
            for i, c in enumerate(frame.person_conf):
                if c:
                    C.memset(base + _ENTRY_CONF + i * _ENTRY_SIZE, 0, C.sizeof(C.c_void_p))

    def choose(self, result, type=0):
        """KyAlgoChoose on an integrated Result (or IntegrateInfo, or None)."""
        out = R.ChooseResult(-2.0, -1)  # a sentinel shows whether the rule wrote it
        rec = _record(result, "result")
        with self._lock, N.capture() as lines:
            t = _clock()
            rc = N.lib.KyAlgoChoose(self._handle, rec, C.byref(out), int(type))
            self.library_seconds += _clock() - t
        self.last_log = lines
        c = Choice()
        c.answered = not (out.score == -2.0 and out.chooseCls == -1)
        c.score, c.choose_cls = (out.score, out.chooseCls) if c.answered else (-1.0, 0)
        c.log = lines if self.trace else []
        c.why = _why(lines) if self.trace else None
        if rc != OK:
            err = Error("KyAlgoChoose", rc, _last_error(lines), lines)
            err.choice = c
            raise err
        return c

    def compare(self, a, b, mode=0):
        """KyAlgoCompare: -1 when a is better, 1 when b is."""
        r = C.c_int32(-1)
        lines = self._call("KyAlgoCompare", N.lib.KyAlgoCompare, _record(a, "a"), _record(b, "b"),
                           C.byref(r), int(mode))
        c = Comparison(r.value)
        c.log = lines if self.trace else []
        return c

    def similar(self, a, b, use_time_interval=False, relax=False):
        """KyAlgoSimilar: whether a and b are near-duplicates."""
        s, d = C.c_uint8(0), C.c_int32(-1)
        lines = self._call("KyAlgoSimilar", N.lib.KyAlgoSimilar, _record(a, "a"), _record(b, "b"),
                           C.byref(s), C.byref(d), 1 if use_time_interval else 0, 1 if relax else 0)
        out = Similarity()
        out.is_similar = s.value != 0
        out.distance = d.value if d.value >= 0 else None
        out.log = lines if self.trace else []
        return out
