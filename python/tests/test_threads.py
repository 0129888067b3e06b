"""Eight images in eight threads give the serial results (the GIL is released while working)."""
from concurrent.futures import ThreadPoolExecutor

import numpy as np

import binimg
from conftest import blobs


def work(image):
    return binimg.thin(image), binimg.thin(image, 8), binimg.rotate(image, 21.0), binimg.label(image).labels


def test_eight_images_in_eight_threads_equal_the_serial_results():
    images = [blobs((120 + 7 * i, 150), count=30, seed=40 + i) for i in range(8)]
    serial = [work(image) for image in images]
    with ThreadPoolExecutor(max_workers=8) as pool:
        parallel = list(pool.map(work, images))
    for i, (expected, got) in enumerate(zip(serial, parallel)):
        for a, b in zip(expected, got):
            np.testing.assert_array_equal(a, b, err_msg=f"image {i}")
