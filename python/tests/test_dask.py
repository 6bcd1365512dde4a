"""A sweep split over a two-worker dask.distributed cluster equals the one-process sweep."""

import subprocess
import sys
from typing import Any, Dict

import numpy as np

import dravenkoltar as dk
from conftest import REFERENCE, SOURCE_DIR, assert_same_array_bits


def test_shards_on_a_local_cluster_gather_to_the_whole_sweep():
    from dask.distributed import Client, LocalCluster

    state = dk.Inputs.read(REFERENCE / "cai-1476K" / "evap_input.dat")
    axes: Dict[str, Any] = dict(TEMP=np.linspace(1400.0, 1600.0, 9),
                                PTOTAL=np.logspace(-5.0, -3.0, 7))
    whole = dk.sweep(state, jobs=1, **axes)
    shards = 5
    # Threads, not processes: the workers share this interpreter, and the sweep releases
    # the interpreter lock, so the two workers compute at the same time.
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=False,
                      dashboard_address=None) as cluster, Client(cluster) as client:
        futures = client.map(lambda k: dk.sweep(state, shard=(k, shards), jobs=1, **axes),
                             range(1, shards + 1))
        parts = client.gather(futures)
    joined = dk.concat(parts)
    assert list(joined) == list(whole)
    assert joined["CASE"].tolist() == list(range(1, 64))
    for name in whole:
        if name != "CASE":
            assert_same_array_bits(joined[name], whole[name], name)


def test_the_docs_dask_block_runs_as_a_script(tmp_path):
    # docs/python.md's block, copied into a script as it is shown: its workers import the
    # script, and it must still start one cluster and end.
    text = (SOURCE_DIR / "docs" / "python.md").read_text()
    section = text[text.index("## Scale-out with dask"):]
    block = section[section.index("```python\n") + len("```python\n"):]
    block = block[:block.index("```")]
    script = tmp_path / "sweep_on_dask.py"
    script.write_text(block)
    done = subprocess.run([sys.executable, str(script)], capture_output=True, text=True,
                          timeout=300, cwd=tmp_path, check=False)
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith("240400 cases, DRDT from "), done.stdout
