"""Reading several files on a LocalCluster of worker processes."""
import numpy as np
import pytest
import xarray as xr

import gribgen

distributed = pytest.importorskip("distributed")


def test_open_mfdataset_on_worker_processes_equals_a_single_process_read(tmp_path):
    files = []
    for day in range(4):
        path = str(tmp_path / f"day{day}.grb")
        gribgen.write_fields(path, gribgen.cube(params=("t", "u"), levels=(850, 500), steps=(0, 6),
                                                dates=(2026121000 + day * 100,)))
        files.append(path)
    single = xr.open_mfdataset(files, engine="zor", combine="nested", concat_dim="time").load()
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                                  silence_logs=50) as cluster, distributed.Client(cluster) as client:
        ds = xr.open_mfdataset(files, engine="zor", parallel=True, combine="nested", concat_dim="time")
        assert ds.t.data.chunksize[-2:] == (6, 8)
        # each field is decoded on a worker process
        pids = set(client.run(lambda: __import__("os").getpid()).values())
        assert len(pids) == 2
        loaded = ds.compute()
    assert loaded.sizes["time"] == 4
    for name in ("t", "u"):
        np.testing.assert_array_equal(loaded[name].values, single[name].values)
    assert not np.isnan(loaded.t.values).any()
