"""The Python module through the project's CMake build: configure with only the module wanted,
build its target, and hand the built extension and its stubs to setuptools."""
import os
import pathlib
import re
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = pathlib.Path(__file__).resolve().parent


def version():
    """The version of project() in CMakeLists.txt, the one place it is written."""
    text = (HERE / "CMakeLists.txt").read_text()
    return re.search(r"project\(binimg VERSION ([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        build.mkdir(parents=True, exist_ok=True)
        subprocess.run(["cmake", "-S", str(HERE), "-B", str(build),
                        "-DCMAKE_BUILD_TYPE=Release",
                        f"-DPython3_EXECUTABLE={sys.executable}",
                        "-DBINIMG_PYTHON=ON", "-DBINIMG_COMMAND=OFF",
                        "-DBINIMG_TESTS=OFF", "-DBINIMG_BENCH=OFF"], check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(os.cpu_count() or 2))
        subprocess.run(["cmake", "--build", str(build), "--target", "binimg_python",
                        "-j", jobs], check=True)
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        built = next((build / "python").glob("binimg*.so"))
        self.copy_file(str(built), str(target))
        self.copy_file(str(build / "python" / "binimg.pyi"), str(target.parent / "binimg.pyi"))


(HERE / "build-pip").mkdir(exist_ok=True)
# One extension and no Python packages (the folders here are not packages); what setuptools
# writes goes into build-pip/, beside the CMake build folders.
setup(version=version(),
      packages=[],
      py_modules=[],
      ext_modules=[Extension("binimg", sources=[])],
      cmdclass={"build_ext": CMakeBuild},
      options={"build": {"build_base": "build-pip"}, "egg_info": {"egg_base": "build-pip"}})
