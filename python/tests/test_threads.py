"""Eight images in eight threads give the serial results (the GIL is released while working)."""
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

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


def one_image(image, threads):
    labels = binimg.label(image, threads=threads)
    return (binimg.thin(image, threads=threads), binimg.thin(image, 8, threads=threads),
            binimg.rotate(image, 33.0, method="forward", threads=threads), labels.labels, labels.regions,
            labels.kept, binimg.hough_plane(image, threads=threads),
            binimg.skeleton_graph(binimg.thin(image), threads=threads).branches)


def test_the_threads_within_one_image_give_the_same_results():
    image = blobs((263, 311), count=60, seed=7, radius=(3, 30))
    expected = one_image(image, 1)
    for threads in (2, 5, 16, -1):
        for a, b in zip(expected, one_image(image, threads)):
            np.testing.assert_array_equal(a, b, err_msg=f"threads={threads}")


def test_a_thread_count_below_one_is_refused():
    image = np.zeros((4, 4), dtype=bool)
    for call in (binimg.thin, binimg.label, binimg.hough_plane, binimg.skeleton_graph,
                 lambda i, threads: binimg.rotate(i, 5.0, threads=threads)):
        for threads in (0, -2):
            with pytest.raises(ValueError, match="threads must be"):
                call(image, threads=threads)
