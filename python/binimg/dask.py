"""binimg on dask arrays: chunked forms of the module's functions for images larger than memory.

Imported only on demand (`import binimg.dask`), so `import binimg` never needs Dask. For batches
of files no chunked form is needed: the module's functions run unchanged in dask.bag,
dask.delayed and client.map (they release the GIL, keep no state and pickle by reference).
"""
import dask  # noqa: F401  (the ImportError of a machine without Dask names it)
import dask.array  # noqa: F401

__all__ = []
