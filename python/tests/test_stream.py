"""The stream reader against kyvora-replay's: bad lines give the same
message, field and line in both (the good lines are compared through
replay in test_replay.py)."""

import os

import numpy as np
import pytest

from conftest import run_tool, tool_json

BAD_LINES = [
    ("int wanted", '{"frameTimeMs": 1.5}'),
    ("flag out of range", '{"isFrontCamera": 300}'),
    ("flag wrong type", '{"isGyroMove": "yes"}'),
    ("float out of range", '{"luxIndex": 1e39}'),
    ("unsigned out of range", '{"hostWord": -1}'),
    ("unknown field", '{"frameTimeMs": 1, "nosuch": 1}'),
    ("nested unknown field", '{"object": {"person": [{"personID": 1, "smile": true}]}}'),
    ("repeated field", '{"angle": 1, "angle": 2}'),
    ("box upside down", '{"object": {"person": [{"faceBox": [50, 0, 40, 10]}]}}'),
    ("box as object", '{"object": {"other": [{"box": {"x1": 5, "y1": 9, "x2": 6, "y2": 3}}]}}'),
    ("box of 3", '{"object": {"animal": [{"bodyBox": [1, 2, 3]}]}}'),
    ("key point of 1", '{"object": {"person": [{"bodyKPoints": [[1]]}]}}'),
    ("too many persons", '{"object": {"person": [%s]}}' % ", ".join(["{}"] * 11)),
    ("count mismatch", '{"object": {"person": [{}], "personCnt": 2}}'),
    ("clsNum mismatch", '{"action": {"isSport": true, "entry": [{"confList": [0.1], "clsNum": 2}]}}'),
    ("action count", '{"action": {"entry": [{}], "count": 3}}'),
    ("unknown scene label", '{"scene": ["people", "nolabel"]}'),
    ("six scenes", '{"scene": [2, 3, 4, 5, 6, 7]}'),
    ("scene record form", '{"scene": {"entry": [{"label": true}]}}'),
    ("not an object", '[1, 2]'),
    ("width without image", '{"width": 10}'),
    ("missing image", '{"thumbnail": "missing.pgm"}'),
    ("text PGM", '{"thumbnail": "ascii.pgm"}'),
    ("truncated PGM", '{"thumbnail": "short.pgm"}'),
    ("16-bit PGM", '{"thumbnail": "deep.pgm"}'),
    ("empty thumbnail", '{"thumbnail": ""}'),
    ("device as thumbnail", '{"thumbnail": "/dev/zero"}'),
    ("pipe as thumbnail", '{"thumbnail": "pipe.pgm"}'),
    ("folder as thumbnail", '{"thumbnail": "folder"}'),
    ("bytes after the raster", '{"thumbnail": "long.pgm"}'),
    ("empty image file", '{"thumbnail": "empty.pgm"}'),
    ("huge PNG file", '{"thumbnail": "huge.png"}'),
    ("label not a flag", '{"label": {"keep": 1}}'),
    ("unknown scene id", '{"scene": [108, 9]}'),
    ("beyond a double", '{"object": {"person": [{"faceArea": 1e400}]}}'),
    ("beyond a double in a list", '{"object": {"person": [{"bodyKPoints": [[1, -2e999]]}]}}'),
    ("height without image", '{"height": 10}'),
    ("label unknown part", '{"label": {"keep": true, "worst": false}}'),
]


@pytest.fixture(scope="module")
def stream_dir(tmp_path_factory):
    d = tmp_path_factory.mktemp("streams")
    (d / "ascii.pgm").write_bytes(b"P2\n2 2\n255\n0 0 0 0\n")
    (d / "short.pgm").write_bytes(b"P5\n4 4\n255\n" + bytes(10))
    (d / "deep.pgm").write_bytes(b"P5\n2 2\n65535\n" + bytes(8))
    (d / "long.pgm").write_bytes(b"P5\n4 4\n255\n" + bytes(17))
    (d / "empty.pgm").write_bytes(b"")
    (d / "folder").mkdir()
    os.mkfifo(str(d / "pipe.pgm"))
    import struct
    import zlib
    ihdr = b"IHDR" + struct.pack(">IIBBBBB", 2, 2, 8, 0, 0, 0, 0)
    (d / "huge.png").write_bytes(b"\x89PNG\r\n\x1a\n" + struct.pack(">I", 13) + ihdr +
                                 struct.pack(">I", zlib.crc32(ihdr)) + bytes(1100000))
    return d


@pytest.mark.parametrize("what,line", BAD_LINES, ids=[c[0] for c in BAD_LINES])
def test_bad_lines_give_the_messages_of_kyvora_replay(kyvora, stream_dir, what, line):
    path = stream_dir / ("s%d.jsonl" % BAD_LINES.index((what, line)))
    # The bad frame follows a good one, so the line number counts too.
    path.write_text('{"frameTimeMs": 1}\n\n' + line + "\n")
    tool = run_tool([str(path), "--log", "none"])
    assert tool.returncode == 2
    with pytest.raises(kyvora.StreamError) as e:
        list(kyvora.read_stream(str(path)))
    assert e.value.line == 3
    assert "kyvora-replay: " + str(e.value) == tool.stderr.strip()


def test_labels_are_read(kyvora):
    f = kyvora.parse_line('{"frameTimeMs": 5, "label": {"keep": true}}')
    assert f.label == {"keep": True}
    assert kyvora.parse_line('{"frameTimeMs": 5}').label is None


def test_malformed_json_names_the_line(kyvora, stream_dir):
    path = stream_dir / "malformed.jsonl"
    path.write_text('{"frameTimeMs": 1}\n{"frameTimeMs": \n')
    tool = run_tool([str(path), "--log", "none"])
    with pytest.raises(kyvora.StreamError) as e:
        list(kyvora.read_stream(str(path)))
    assert tool.returncode == 2
    prefix = "%s:2: malformed line" % path
    assert str(e.value).startswith(prefix) and tool.stderr.startswith("kyvora-replay: " + prefix)


def test_png_thumbnails_decode_like_pgm(kyvora, tmp_path):
    """PNG files (all five row filters, plain and interlaced) decode to the
    same plane as the PGM of the same pixels, checked through the tool."""
    import struct
    import zlib
    rng = np.random.default_rng(7)
    w, h = 37, 23
    img = rng.integers(0, 256, (h, w), dtype=np.uint8)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    def png(interlace):
        def rows(a):
            out = b""
            for y, row in enumerate(a.astype(np.int32)):
                ft = y % 5
                prev = a[y - 1].astype(np.int32) if y else np.zeros(a.shape[1], np.int32)
                left = np.concatenate([[0], row[:-1]])
                ul = np.concatenate([[0], prev[:-1]])
                if ft == 0:
                    f = row
                elif ft == 1:
                    f = row - left
                elif ft == 2:
                    f = row - prev
                elif ft == 3:
                    f = row - (left + prev) // 2
                else:
                    pa, pb, pc = abs(prev - ul), abs(left - ul), abs(left + prev - 2 * ul)
                    f = row - np.where((pa <= pb) & (pa <= pc), left, np.where(pb <= pc, prev, ul))
                out += bytes([ft]) + (f & 0xFF).astype(np.uint8).tobytes()
            return out
        if interlace:
            raw = b""
            for x0, y0, dx, dy in ((0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4),
                                   (1, 0, 2, 2), (0, 1, 1, 2)):
                sub = img[y0::dy, x0::dx]
                if sub.size:
                    raw += rows(sub)
        else:
            raw = rows(img)
        ihdr = struct.pack(">IIBBBBB", w, h, 8, 0, 0, 0, interlace)
        return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")

    (tmp_path / "plain.png").write_bytes(png(0))
    (tmp_path / "laced.png").write_bytes(png(1))
    (tmp_path / "same.pgm").write_bytes(b"P5\n%d %d\n255\n" % (w, h) + img.tobytes())
    for name in ("plain.png", "laced.png", "same.pgm"):
        assert np.array_equal(kyvora.load_gray_image(str(tmp_path / name)), img), name
    lines = "".join('{"frameTimeMs": %d, "thumbnail": "%s"}\n' % (i, n)
                    for i, n in enumerate(("plain.png", "laced.png", "same.pgm")))
    (tmp_path / "s.jsonl").write_text(lines)
    run = kyvora.replay(str(tmp_path / "s.jsonl"))
    mine = [kyvora.info_dict(f.result)["aHash"] for f in run.frames]
    theirs = [f["integrateInfo"]["aHash"] for f in tool_json(str(tmp_path / "s.jsonl"), tmp_path)["frames"]]
    assert mine == theirs and len(set(mine)) == 1 and set(mine[0]) == {"0", "1"}
    colour = bytearray(png(0))
    colour[25] = 2
    (tmp_path / "colour.png").write_bytes(bytes(colour))
    with pytest.raises(kyvora.ImageError, match="colour type 2"):
        kyvora.load_gray_image(str(tmp_path / "colour.png"))


def test_png_gamma_is_handled_as_the_tool_reads_it(kyvora, tmp_path):
    """libpng hands out 8-bit gray in sRGB gamma: a gAMA chunk far from it is
    corrected, one near it, one out of range or an sRGB chunk is not."""
    import struct
    import zlib
    w, h = 64, 48
    img = (np.linspace(0, 255, w)[None, :] * np.ones((h, 1))).astype(np.uint8)
    img[::2] = np.random.default_rng(3).integers(0, 256, (h // 2, w), dtype=np.uint8)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    raw = b"".join(b"\0" + r.tobytes() for r in img)
    cases = {"plain": b"", "linear": chunk(b"gAMA", struct.pack(">I", 100000)),
             "half": chunk(b"gAMA", struct.pack(">I", 50000)), "edge": chunk(b"gAMA", struct.pack(">I", 48000)),
             "near": chunk(b"gAMA", struct.pack(">I", 43500)), "absurd": chunk(b"gAMA", struct.pack(">I", 1)),
             "srgb": chunk(b"sRGB", b"\0") + chunk(b"gAMA", struct.pack(">I", 100000))}
    lines = ""
    for i, (name, extra) in enumerate(cases.items()):
        (tmp_path / (name + ".png")).write_bytes(
            b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 0, 0, 0, 0)) + extra +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
        lines += '{"frameTimeMs": %d, "thumbnail": "%s.png"}\n' % (i, name)
    (tmp_path / "g.jsonl").write_text(lines)
    mine = [kyvora.info_dict(f.result)["aHash"] for f in kyvora.replay(str(tmp_path / "g.jsonl")).frames]
    theirs = [f["integrateInfo"]["aHash"] for f in tool_json(str(tmp_path / "g.jsonl"), tmp_path)["frames"]]
    assert mine == theirs
    hashes = dict(zip(cases, mine))
    assert hashes["linear"] != hashes["plain"] and hashes["half"] != hashes["plain"]
    assert hashes["near"] == hashes["absurd"] == hashes["srgb"] == hashes["plain"]
    plane = kyvora.load_gray_image(str(tmp_path / "linear.png"))
    assert plane[1, -1] == 255 and plane[1, 0] == 0 and plane[1, 32] > img[1, 32]  # brighter mid-tones


def test_thumbnails_that_are_not_regular_files_are_refused(kyvora, tmp_path):
    fifo = tmp_path / "pipe.pgm"
    os.mkfifo(str(fifo))
    for path in ("/dev/zero", str(fifo)):
        with pytest.raises(kyvora.ImageError, match="not a regular file"):
            kyvora.load_gray_image(path)
    with pytest.raises(kyvora.ImageError, match="Is a directory"):
        kyvora.load_gray_image(str(tmp_path))


def test_a_deeply_nested_line_is_a_stream_error(kyvora, tmp_path):
    path = tmp_path / "deep.jsonl"
    path.write_text('{"frameTimeMs": 1}\n{"x": ' + "[" * 100000 + "]" * 100000 + "}\n")
    with pytest.raises(kyvora.StreamError) as e:
        list(kyvora.read_stream(str(path)))
    assert e.value.line == 2 and "malformed line" in str(e.value)
