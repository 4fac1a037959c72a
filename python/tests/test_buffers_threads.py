"""The library's heap buffers are copied out and freed (stable memory over
100,000 integrations), and four engines on four threads answer as one."""

import threading

import numpy as np

from conftest import EXAMPLE_NAMES, example


def rss_kib():
    with open("/proc/self/statm") as f:
        pages = int(f.read().split()[1])
    import resource
    return pages * resource.getpagesize() // 1024


def test_100000_integrations_keep_memory_flat(kyvora):
    # A jump frame: the library allocates both confidence lists and, with
    # isDump on, a 240x180 copy of the luma plane on every integration.
    frame = list(kyvora.read_stream(example("jump")))[2]
    with kyvora.Engine(props={"vendor.Kyvora.isDump": "1"}) as eng:
        first = eng.integrate(frame)
        assert len(first.conf_list) == first.actionClsNum > 0
        assert len(first.animal_conf_list) == first.actionAnimalClsNum
        assert np.array_equal(first.dump_image, frame.luma)
        assert not first.info.confList and not first.info.animalConfList and not first.info.dumpImage
        for _ in range(10000):
            eng.integrate(frame)
        before = rss_kib()
        for _ in range(100000):
            r = eng.integrate(frame)
        grown = rss_kib() - before
    # One leaked dump image alone would be 43 KB a frame, 4 GB in all; the
    # confidence lists 32 bytes plus malloc's overhead, several MB in all.
    assert grown < 1024, "resident memory grew by %d KiB" % grown
    assert r.conf_list == first.conf_list and np.array_equal(r.dump_image, first.dump_image)


def _run_examples(kyvora, trace, rounds=1):
    out = []
    for _ in range(rounds):
        for name in EXAMPLE_NAMES:
            with kyvora.Engine(trace=trace) as eng:
                for f in kyvora.read_stream(example(name)):
                    r = eng.integrate(f)
                    c = eng.choose(r)
                    out.append((kyvora.info_dict(r), c.score, c.choose_cls,
                                [ln.message for ln in r.log], [ln.message for ln in c.log]))
    return out


def test_four_engines_on_four_threads_answer_as_one(kyvora):
    want = _run_examples(kyvora, True)
    assert all(entry[3] for entry in want)  # traced: every integration wrote lines
    got = [None] * 4
    errors = []
    start = threading.Barrier(4)

    def work(i):
        try:
            start.wait()
            got[i] = _run_examples(kyvora, True, rounds=5)
        except BaseException as e:  # reported below
            errors.append(e)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors, errors
    for g in got:
        # Same records and answers, and each call's lines are its own: no
        # line of another thread's frame is attributed to it.
        assert g == want * 5
