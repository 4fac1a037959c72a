"""bench/frame_cost.py on small callgrind files whose counts are known."""
import io
import os
import runpy
import subprocess
import sys
import tempfile
import types
import unittest

# The script under test, given as the first argument, loaded as a module.
SCRIPT = sys.argv.pop(1)
frame_cost = types.SimpleNamespace(**runpy.run_path(SCRIPT, run_name="frame_cost"))

# Two calls of the frame function from the benchmark loop (8 instructions of
# its own at 0x4f0; the line after its calls= line is the calls' cost at the
# call's address 0x500, not its own). The frame function
# runs 3 instructions at 0x1000..0x1008 and calls a kernel whose call line
# carries the call's inclusive cost (100, not the caller's own); the kernel
# runs at 0x2030 (+0x10 relative, '*' the same address again) and 0x2040,
# another line, in another object. Lines of 64 bytes: 0x1000 -> 64,
# 0x2030 -> 128, 0x2040 -> 129.
PROFILE = """# callgrind format
version: 1
positions: instr line
events: Ir I1mr D1mr

summary: 128 6 10

ob=(1) /bin/bench
fl=(1) bench.cpp
fn=(1) RunFrames
0x4f0 4 8 0 0
cfn=(2) KyAlgoIntegrateInfo
calls=2 0x1000 10
0x500 5 120 6 10

fn=(2)
0x1000 10 3 1 0
+4 +1 3 1 0
+4 +1 4 0 2
cob=(2) /lib/libk.so
cfn=(3) Kernel
calls=2 0x2030 20
* * 100 9 9

ob=(2)
fl=(2) kernel.cpp
fn=(3)
0x2020 20 50 2 4
+16 +1 30 1 2
* * 10 0 1
+16 +1 20 1 1
0x2100 30 0 0 0
"""


class ParseTest(unittest.TestCase):
    def setUp(self):
        self.p = frame_cost.parse(io.StringIO(PROFILE))

    def test_frames_are_the_calls_of_the_frame_function(self):
        self.assertEqual(self.p.frames, 2)
        self.assertEqual(self.p.per_frame("Ir"), 64)
        self.assertEqual(self.p.per_frame("I1mr"), 3)
        self.assertEqual(self.p.per_frame("D1mr"), 5)
        self.assertEqual(self.p.per_frame("absent"), 0)

    def test_call_lines_are_not_the_callers_own_cost(self):
        by_name = self.p.function_cost
        self.assertEqual(by_name["KyAlgoIntegrateInfo"], 10)
        self.assertEqual(by_name["Kernel"], 110)
        self.assertEqual(by_name["RunFrames"], 8)

    def test_relative_and_repeated_positions(self):
        kernel = {a: ir for (o, a), ir in self.p.cost.items() if o == "/lib/libk.so"}
        self.assertEqual(kernel, {0x2020: 50, 0x2030: 40, 0x2040: 20, 0x2100: 0})

    def test_code_lines_count_only_executed_instructions(self):
        lines = self.p.code_lines(64)
        # 0x4f0 (RunFrames; not 0x500, the call's address), 0x1000-0x1008 (one line),
        # 0x2020-0x2030 (line 128), 0x2040 (line 129); 0x2100 ran no instruction.
        bench, lib = "/bin/bench", "/lib/libk.so"
        self.assertEqual(lines, {(bench, 0x4f0 // 64), (bench, 0x1000 // 64), (lib, 128), (lib, 129)})
        per = {f: len(s) for f, s in self.p.lines_by_function(64).items()}
        self.assertEqual(per, {"RunFrames": 1, "KyAlgoIntegrateInfo": 1, "Kernel": 2})

    def test_steady_cost_is_the_longer_runs_extra_frames(self):
        # The same program run for longer: its ids numbered the other way round
        # (they follow the order of first use), two more frames, each costing
        # the frame function 5 instructions at 0x1000 and the kernel 20 at 0x2040.
        longer = (PROFILE.replace("(1)", "(9)").replace("(2)", "(1)").replace("(9)", "(2)")
                  .replace("calls=2 0x1000", "calls=4 0x1000")
                  .replace("summary: 128 6 10", "summary: 178 10 14")
                  .replace("0x1000 10 3 1 0", "0x1000 10 13 3 2")
                  .replace("+16 +1 20 1 1", "+16 +1 60 3 3"))
        d = frame_cost.steady(self.p, frame_cost.parse(io.StringIO(longer)))
        self.assertEqual(d.frames, 2)
        self.assertEqual(d.per_frame("Ir"), 25)
        self.assertEqual(d.per_frame("I1mr"), 2)
        self.assertEqual(d.function_cost["KyAlgoIntegrateInfo"], 10)
        self.assertEqual(d.function_cost["Kernel"], 40)
        self.assertEqual(d.function_cost["RunFrames"], 0)
        self.assertEqual(d.code_lines(64), {("/bin/bench", 0x1000 // 64), ("/lib/libk.so", 129)})
        self.assertIsNone(frame_cost.steady(self.p, self.p))

    def test_a_profile_without_frames_is_refused(self):
        p = frame_cost.parse(io.StringIO(PROFILE.replace("KyAlgoIntegrateInfo", "Other")))
        with self.assertRaises(SystemExit):
            frame_cost.report(p, 64, 0)


class CommandLineTest(unittest.TestCase):
    def run_tool(self, *args):
        return subprocess.run([sys.executable, SCRIPT] + list(args), stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, universal_newlines=True)

    def test_bad_input_is_refused_with_status_2(self):
        with tempfile.TemporaryDirectory() as tmp:
            junk = os.path.join(tmp, "junk.txt")
            with open(junk, "w") as f:
                f.write("not a profile\n")
            cases = [
                (["--top", "-1"], "--top"),
                (["--i1", "32k"], "--i1"),
                (["--ll", "1,2"], "--ll"),
                (["--from", os.path.join(tmp, "absent")], "cannot read"),
                (["--from", junk], "no call of KyAlgoIntegrateInfo"),
                (["--build", os.path.join(tmp, "absent")], "build the benchmarks first"),
                (["--keep", junk], "exists"),
                (["--no-such-option"], "unrecognized"),
            ]
            for args, message in cases:
                r = self.run_tool(*args)
                self.assertEqual(r.returncode, 2, args)
                self.assertIn(message, r.stderr, args)
            with open(junk) as f:
                self.assertEqual(f.read(), "not a profile\n")

    def test_help_and_version(self):
        self.assertEqual(self.run_tool("--help").returncode, 0)
        r = self.run_tool("--version")
        self.assertEqual(r.returncode, 0)
        self.assertRegex(r.stdout, r"kyvora \d+\.\d+\.\d+")


if __name__ == "__main__":
    unittest.main()
