"""Binary image processing on numpy arrays (the package over the extension module _binimg).

Every name of the extension is re-exported here; `import binimg.dask` adds the chunked forms
for dask arrays and needs Dask, which `import binimg` never imports.
"""
import functools as _functools
import types as _types

from . import _binimg
from ._binimg import *  # noqa: F401,F403
from ._binimg import __version__  # noqa: F401

__doc__ = _binimg.__doc__


def _by_reference(function):
    """The extension's function behind a Python function of this package's own name.

    pybind11's functions hang on a capsule that pickle cannot save, so they could not be sent
    to a worker process (client.map, dask.bag, ProcessPoolExecutor); a module-level function of
    binimg is pickled by its name and found again on the other side."""
    @_functools.wraps(function)
    def call(*args, **kwargs):
        return function(*args, **kwargs)
    call.__module__ = __name__
    call.__qualname__ = function.__name__
    return call


for _name in dir(_binimg):
    if not _name.startswith("_") and isinstance(getattr(_binimg, _name), _types.BuiltinFunctionType):
        globals()[_name] = _by_reference(getattr(_binimg, _name))
del _name
