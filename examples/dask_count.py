#!/usr/bin/python3
"""Counts a corpus with molan-cli on a Dask cluster, and prints the table of one run.

The map step runs `molan-cli --partial` for each group of files on a worker of the
cluster; the worker sends the partial counts back, and the reduce step runs
`molan-cli merge` on them here. The table is the one a single `molan-cli` run over all
the files prints: the same rows, counts, shares and order.

Usage:
  dask_count.py [--scheduler ADDRESS] [--groups N] [--molan-cli PATH]
                [--encoding LABEL] [--glob PATTERN] [--stop FILE] [--stop-encoding LABEL]
                [--threads N] FILE_OR_FOLDER... [-- MERGE_OPTION...]

Without --scheduler the script starts a local cluster of --local-workers workers. With
it, the workers of that cluster must see the files (and the stop-word file) under the
same paths, and have molan-cli installed. Options after "--" go to `molan-cli merge`:
--per-file, --per-million, --out FILE, --format, --tag-names.

Every program is started with a list of arguments, never through a shell.
"""
import argparse
import fnmatch
import os
import subprocess
import sys
import tempfile
from pathlib import Path


def corpus_files(arguments, glob):
    """The files that molan-cli's arguments name, in the order it counts them."""
    files = []
    for argument in arguments:
        if not os.path.isdir(argument):
            files.append(argument)
            continue
        found = []
        for folder, _, names in os.walk(argument):
            for name in names:
                path = os.path.join(folder, name)
                if fnmatch.fnmatchcase(name, glob) and os.path.isfile(path):
                    found.append(path)
        # molan-cli sorts by path, component by component.
        found.sort(key=lambda path: Path(path).parts)
        files.extend(found)
    return files


def groups_of(files, count):
    """files cut into count consecutive groups of nearly equal size, none empty."""
    count = max(1, min(count, len(files)))
    return [files[len(files) * i // count:len(files) * (i + 1) // count] for i in range(count)]


def count_group(molan_cli, options, files):
    """The map step, on a worker: the partial counts of files, as bytes."""
    with tempfile.TemporaryDirectory() as folder:
        partial = os.path.join(folder, "counts.partial")
        result = subprocess.run([molan_cli, "--partial", partial, *options, "--", *files],
                                capture_output=True, text=True)
        if result.returncode != 0:
            raise RuntimeError(f"molan-cli failed on {files[0]}…: {result.stderr.strip()}")
        return Path(partial).read_bytes()


def count_on_cluster(args, options, groups):
    """The partial counts of each group, counted on the cluster, in the order of groups."""
    from dask.distributed import Client, LocalCluster

    def gather(client):
        futures = [client.submit(count_group, args.molan_cli, options, group, pure=False)
                   for group in groups]
        return client.gather(futures)

    if args.scheduler:
        with Client(args.scheduler) as client:
            return gather(client)
    with LocalCluster(n_workers=args.local_workers, threads_per_worker=1,
                      dashboard_address=None) as cluster, Client(cluster) as client:
        return gather(client)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--scheduler", help="the address of a Dask scheduler")
    parser.add_argument("--local-workers", type=int, default=2,
                        help="workers of the local cluster, without --scheduler")
    parser.add_argument("--groups", type=int, default=8, help="groups of files to count")
    parser.add_argument("--molan-cli", default="molan-cli", help="the molan-cli program")
    parser.add_argument("--encoding")
    parser.add_argument("--glob", default="*.txt")
    parser.add_argument("--stop", help="a stop-word file, under the same path on every worker")
    parser.add_argument("--stop-encoding")
    parser.add_argument("--threads", help="threads of each molan-cli run on a worker")
    parser.add_argument("files", nargs="+", metavar="FILE_OR_FOLDER")
    argv = sys.argv[1:]
    merge_options = []
    if "--" in argv:
        at = argv.index("--")
        argv, merge_options = argv[:at], argv[at + 1:]
    args = parser.parse_args(argv)

    options = []
    for name in ("encoding", "stop", "stop_encoding", "threads"):
        value = getattr(args, name)
        if value is not None:
            options += ["--" + name.replace("_", "-"), os.path.abspath(value) if name == "stop"
                        else value]
    files = [os.path.abspath(file) for file in corpus_files(args.files, args.glob)]
    if not files:
        sys.exit("dask_count.py: no files to count")

    partials = count_on_cluster(args, options, groups_of(files, args.groups))

    with tempfile.TemporaryDirectory() as folder:
        paths = []
        for i, partial in enumerate(partials):
            paths.append(os.path.join(folder, f"{i}.partial"))
            Path(paths[-1]).write_bytes(partial)
        result = subprocess.run([args.molan_cli, "merge", *merge_options, "--", *paths])
    sys.exit(result.returncode)


if __name__ == "__main__":
    main()
