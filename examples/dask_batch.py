"""Thins or labels a folder of scans on a dask.distributed cluster.

Each scan is read, processed and written beside its input by one task (scan.png gives
scan.thin.png or scan.kept.png); a scan that fails is named with its message and the batch goes
on, as the binimg command's batches do. The module's functions release the GIL and keep no
state, so a task runs them unchanged on a worker process or thread.

    python3 examples/dask_batch.py thin scans/                      # a local cluster of every core
    python3 examples/dask_batch.py label scans/ --scheduler tcp://host:8786
"""
import argparse
import pathlib
import sys

import binimg

SUFFIXES = (".pbm", ".pgm", ".ppm", ".pnm", ".png", ".tif", ".tiff", ".jpg", ".jpeg")


def output_path(path, operation):
    """Where the result of one scan goes: beside it, named after the operation."""
    path = pathlib.Path(path)
    return path.with_name(f"{path.stem}.{'thin' if operation == 'thin' else 'kept'}.png")


def process(path, operation):
    """One task: the scan's skeleton (thin) or its kept regions (label), written beside it.

    Returns (path, written path, None) or (path, None, message) for a scan that failed."""
    try:
        image = binimg.read(path)
        result = binimg.thin(image) if operation == "thin" else binimg.label(image).kept
        target = output_path(path, operation)
        binimg.write(target, result)
        return str(path), str(target), None
    except (OSError, ValueError, MemoryError) as error:
        return str(path), None, str(error)


def scans(folder, operation):
    """The scans of a folder in name order, leaving out what an earlier run wrote."""
    made = (".thin.png", ".kept.png")
    return sorted(str(p) for p in pathlib.Path(folder).iterdir()
                  if p.suffix.lower() in SUFFIXES and not p.name.endswith(made))


def run(client, folder, operation="thin"):
    """The batch on a dask.distributed client: (written paths, {failed path: message})."""
    paths = scans(folder, operation)
    futures = client.map(process, paths, operation=operation, pure=False)
    written, failures = [], {}
    for path, target, message in client.gather(futures):
        if message is None:
            written.append(target)
        else:
            failures[path] = message
    return written, failures


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("operation", choices=("thin", "label"))
    parser.add_argument("folder")
    parser.add_argument("--scheduler", help="a running scheduler's address (else a local cluster)")
    args = parser.parse_args(argv)
    from dask.distributed import Client, LocalCluster
    if args.scheduler:
        client = Client(args.scheduler)
    else:
        client = Client(LocalCluster(threads_per_worker=1, dashboard_address=None))
    with client:
        written, failures = run(client, args.folder, args.operation)
    for path, message in sorted(failures.items()):
        print(f"{path}: {message}", file=sys.stderr)
    print(f"{len(written)} written, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
