"""binimg.skeleton_graph and binimg.prune: the arrays, networkx, and the graph's properties on
real pictures thinned both ways, against figures computed here from the pixels alone."""
import numpy as np
import pytest

import binimg

ndimage = pytest.importorskip("scipy.ndimage")


DIRECTIONS = [(dy, dx) for dy in (-1, 0, 1) for dx in (-1, 0, 1) if dy or dx]


def link(skeleton, dy, dx):
    """Where a pixel links to its neighbour (dy, dx): a side neighbour always, a corner neighbour
    when neither pixel beside both is foreground."""
    on = np.pad(skeleton.astype(bool), 1)
    h, w = skeleton.shape

    def at(y, x):
        return on[1 + y:1 + y + h, 1 + x:1 + x + w]

    plane = at(0, 0) & at(dy, dx)
    return plane & ~at(0, dx) & ~at(dy, 0) if dy and dx else plane


def junction_pixels(skeleton):
    on = skeleton.astype(bool)
    count = sum(link(skeleton, dy, dx).astype(int) for dy, dx in DIRECTIONS)
    h, w = on.shape
    padded = np.pad(on, 1)
    block = np.zeros(on.shape, dtype=bool)
    for dy in (-1, 1):
        for dx in (-1, 1):
            block |= (padded[1 + dy:1 + dy + h, 1:1 + w] & padded[1:1 + h, 1 + dx:1 + dx + w]
                      & padded[1 + dy:1 + dy + h, 1 + dx:1 + dx + w])
    return on & ((count >= 3) | block)


def path_length(skeleton):
    """The sum of the steps over every link that does not join two junction pixels."""
    junction = np.pad(junction_pixels(skeleton), 1)
    h, w = skeleton.shape
    total = 0.0
    for dy, dx in [(0, 1), (1, -1), (1, 0), (1, 1)]:  # each link once
        both = junction[1:1 + h, 1:1 + w] & junction[1 + dy:1 + dy + h, 1 + dx:1 + dx + w]
        step = np.sqrt(2.0) if dy and dx else 1.0
        total += np.count_nonzero(link(skeleton, dy, dx) & ~both) * step
    return total


def pieces(skeleton):
    return ndimage.label(skeleton.astype(bool), structure=np.ones((3, 3)))


def pictures():
    data = pytest.importorskip("skimage.data")
    transform = pytest.importorskip("skimage.transform")
    coins = transform.rescale(data.coins(), 0.5) >= 0.5
    yield "horse", ~data.horse()
    yield "coins", coins
    yield "text", data.text()[:, :256] < 100
    rng = np.random.default_rng(7)
    yield "noise", ndimage.binary_opening(rng.random((120, 160)) < 0.55)


@pytest.fixture(scope="module", params=[4, 8], ids=["four", "eight"])
def skeletons(request):
    return [(name, binimg.thin(image, connectivity=request.param)) for name, image in pictures()]


def test_the_docstring_example():
    t = np.zeros((4, 5), dtype=bool)
    t[0, :] = True
    t[1:3, 2] = True
    g = binimg.skeleton_graph(t)
    assert g.nodes["kind"].tolist() == [0, 1, 0, 0]
    assert g.branches[["first_node", "last_node", "kind"]].tolist() == [(0, 1, 1), (2, 1, 1),
                                                                        (3, 1, 1)]
    np.testing.assert_array_equal(g.paths[2], [[2, 2], [1, 2], [0, 2]])
    assert g.summary["triple_points"].tolist() == [1]
    assert g.total["total_length"] == 6.0


def test_draw_paints_the_graph_over_the_picture():
    t = np.zeros((9, 15), dtype=bool)
    t[2, 1:14] = True
    t[3:8, 7] = True
    picture = t.copy()
    picture[8, 14] = True
    rgb = binimg.skeleton_graph(t).draw(picture)
    assert rgb.shape == (9, 15, 3) and rgb.dtype == np.uint8
    assert rgb[8, 14].tolist() == [70, 70, 70]  # the picture alone
    assert rgb[2, 7].tolist() == [255, 230, 0]  # the junction
    assert rgb[7, 7].tolist() == [255, 40, 40]  # an end point
    assert rgb[2, 4].tolist() == [255, 150, 30]  # an end branch
    assert binimg.skeleton_graph(t).draw()[8, 14].tolist() == [0, 0, 0]
    with pytest.raises(ValueError):
        binimg.skeleton_graph(t).draw(np.zeros((3, 3), dtype=bool))


def test_uint8_and_bool_give_the_same_graph_and_prune_keeps_the_dtype():
    ring = np.zeros((7, 9), dtype=np.uint8)
    ring[1, 2:6] = ring[5, 2:6] = 255
    ring[2:5, 1] = ring[2:5, 6] = 255
    ring[6, 4] = 255  # a one-pixel tail under the ring
    a = binimg.skeleton_graph(ring)
    b = binimg.skeleton_graph(ring == 255)
    assert a.branches.tolist() == b.branches.tolist()
    assert binimg.prune(ring, 2).dtype == np.uint8
    pruned = binimg.prune(ring == 255, 2)
    assert pruned.dtype == bool and not pruned[6, 4] and pruned.sum() == ring.astype(bool).sum() - 1
    assert binimg.prune((ring > 0).astype(np.uint8), 2).max() == 1  # a 0/1 mask stays 0/1
    with pytest.raises(ValueError):
        binimg.prune(ring, -1)
    with pytest.raises(ValueError):
        binimg.skeleton_graph(np.zeros((3, 3, 3), dtype=np.uint8))


def test_every_pixel_once_lengths_and_pieces(skeletons):
    for name, skeleton in skeletons:
        g = binimg.skeleton_graph(skeleton)
        owners = np.zeros(skeleton.shape, dtype=int)
        for path, branch in zip(g.paths, g.branches):
            inside = path[1:] if branch["first_node"] < 0 else path[1:-1]
            np.add.at(owners, (inside[:, 0], inside[:, 1]), 1)
        # Node pixels: end points and isolated pixels sit on their centroid; junctions are what
        # is left, so every pixel not inside a branch must be in a node, and counted once.
        single = g.nodes[g.nodes["pixels"] == 1]
        np.add.at(owners, (single["row"].astype(int), single["col"].astype(int)), 1)
        grouped = int(g.nodes["pixels"][g.nodes["pixels"] > 1].sum())
        assert owners.max() <= 1, name
        assert np.count_nonzero(owners[skeleton.astype(bool)] == 0) == grouped, name
        assert np.count_nonzero(owners[~skeleton.astype(bool)]) == 0, name
        assert g.branches["length"].sum() == pytest.approx(path_length(skeleton), rel=1e-12), name
        labels, count = pieces(skeleton)
        assert len(g.summary) == count, name
        for path, branch in zip(g.paths, g.branches):
            assert set(labels[path[:, 0], path[:, 1]].tolist()) == {branch["skeleton"] + 1}, name


def test_to_networkx_has_a_component_a_skeleton(skeletons):
    nx = pytest.importorskip("networkx")
    for name, skeleton in skeletons:
        g = binimg.skeleton_graph(skeleton)
        graph = g.to_networkx()
        assert graph.number_of_edges() == len(g.branches), name
        assert nx.number_connected_components(graph) == len(g.summary), name
        lengths = nx.get_edge_attributes(graph, "length")
        assert sum(lengths.values()) == pytest.approx(g.total["total_length"]), name


@pytest.mark.parametrize("min_length", [3.0, 10.0])
def test_pruning_keeps_pieces_and_leaves_no_short_spur(skeletons, min_length):
    for name, skeleton in skeletons:
        pruned = binimg.prune(skeleton, min_length)
        before = skeleton.astype(bool)
        after = pruned.astype(bool)
        assert not (after & ~before).any(), name
        old, old_count = pieces(before)
        new, new_count = pieces(after)
        assert new_count == old_count, name
        # Each old piece holds exactly one new one.
        assert len(set(zip(old[after].tolist(), new[after].tolist()))) == new_count, name
        g = binimg.skeleton_graph(pruned)
        spurs = g.branches[(g.branches["kind"] == 1) & (g.branches["length"] < min_length)]
        assert len(spurs) == 0, name
        np.testing.assert_array_equal(binimg.prune(pruned, min_length), pruned)


def test_the_commands_graph_file_is_what_networkx_reads(tmp_path):
    nx = pytest.importorskip("networkx")
    import json
    import subprocess
    from conftest import BIN_DIR, write_pgm

    image = np.zeros((12, 16), dtype=np.uint8)
    image[1, 2:6] = image[5, 2:6] = 255  # a ring without nodes
    image[2:5, 1] = image[2:5, 6] = 255
    image[8, 1:15] = 255  # a line with a spur
    image[9:11, 7] = 255
    write_pgm(tmp_path / "in.pgm", image)
    result = subprocess.run([str(BIN_DIR / "binimg"), "skeleton", "--thinned", "in.pgm", "-o",
                             "out.pgm", "--graph", "g.json", "--paths"], cwd=tmp_path,
                            stderr=subprocess.PIPE, check=False)
    assert result.returncode == 0, result.stderr.decode(errors="replace")
    graph = nx.node_link_graph(json.loads((tmp_path / "g.json").read_text()))
    g = binimg.skeleton_graph(image)
    assert graph.is_multigraph() and not graph.is_directed()
    assert graph.number_of_edges() == len(g.branches) == 4
    assert nx.number_connected_components(graph) == len(g.summary) == 2
    rings = [n for n, kind in graph.nodes(data="kind") if kind == "ring"]
    assert len(rings) == 1 and graph.has_edge(rings[0], rings[0])
    for source, target, key, data in graph.edges(keys=True, data=True):
        assert data["length"] == pytest.approx(g.branches["length"][key])
        # The paths are [x, y]; the module's are (row, column).
        np.testing.assert_array_equal(np.array(data["path"])[:, ::-1], g.paths[key])
