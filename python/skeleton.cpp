/*
 * Exposes skeleton analysis to Python: a graph object built from a thinned image, and a function
 * that prunes short branches from such an image. The library builds and summarises the graph with
 * the interpreter lock released; the result is then copied into numpy tables, path arrays and a
 * dict, and the library's graph is kept beside them. Drawing and pickling read that kept graph,
 * while the networkx export reads the tables. Unpickling checks the stored fields, rebuilds the
 * library graph and goes through the same conversion as a fresh analysis. register_skeleton has to
 * describe the record types to pybind11 before an array of them can be made.
 */
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "arrays.h"
#include "bindings.h"
#include "binimg/skeleton_graph.h"

namespace binimg_python {

namespace {

constexpr char kGraphDoc[] =
    R"(The graph of a skeleton: end points, junctions and the branches between them.

Pixels are linked through their side neighbours, and through a corner when neither side
neighbour beside it is foreground, so the result of ``thin`` in either connectivity gives one
branch per line, corners and staircases included. A pixel of three or more links, or of a 2 x 2
block, is a junction pixel; linked junction pixels are one node at their centroid. Each
8-connected piece is one skeleton.

Parameters
----------
skeleton : (M, N) ndarray of bool or uint8
    True, or any non-zero value, is foreground.
threads : int, optional
    Threads to use within this one image (the scan for the skeleton's pixels, their links and
    the walks along the branches): 1 (the default) keeps the work in the calling thread, n uses
    up to n, -1 one a core. The graph is the same for every count.

Returns
-------
graph : SkeletonGraph
    ``nodes``: a structured array, one row a node in the raster order of its first pixel:
    ``skeleton``, ``kind`` (0 end point, 1 junction, 2 isolated pixel), ``row`` and ``col`` (the
    centroid), ``pixels``, ``degree`` (branch ends at the node).

    ``branches``: one row a branch: ``skeleton``, ``first_node`` and ``last_node`` (indices into
    ``nodes``, -1 for a loop without nodes; an end point comes first), ``kind`` (0 end to end,
    1 end to junction, 2 junction to junction, 3 loop), ``length`` along the path (1 a side step,
    sqrt(2) a corner step), ``distance`` (straight, between the path's ends), ``first_row``,
    ``first_col``, ``last_row``, ``last_col`` (the path's end pixels) and ``pixels`` (the path's).

    ``paths``: a list, one (K, 2) int array of (row, column) a branch, from a pixel of its first
    node to a pixel of its last (a loop without nodes ends on its first pixel again).

    ``summary``: one row a skeleton: ``skeleton``, ``row``, ``col`` (its first pixel),
    ``pixels``, ``branches``, ``junctions``, ``end_points``, ``isolated_points``,
    ``triple_points``, ``quadruple_points``, ``total_length``, ``average_length``,
    ``longest_length``, ``longest_branch`` (-1 without branches); ``total`` the same for the
    whole image, as a dict.

    ``to_networkx()``: a networkx MultiGraph (when networkx is installed); ``draw(picture)``: an
    (M, N, 3) RGB picture of the graph over the picture it came from.

Notes
-----
For a user of skan's ``summarize(Skeleton(image))``, one row of ``branches`` is one row of its
table: ``skeleton-id`` is ``skeleton``, ``node-id-src`` and ``node-id-dst`` are ``first_node``
and ``last_node`` (here node numbers, not pixel numbers), ``branch-distance`` is ``length``,
``branch-type`` is ``kind`` (the same numbers, except that a branch from a junction back to
itself is 3 here and 2 in skan), ``euclidean-distance`` is ``distance``, and
``image-coord-src-0``, ``-src-1``, ``-dst-0``, ``-dst-1`` are ``first_row``, ``first_col``,
``last_row``, ``last_col``. A branch here ends at the junction pixel it meets; a junction of
several pixels is not crossed, so lengths at thick junctions are shorter by the steps inside
them. There is no ``mean-pixel-value``: the graph is of the skeleton alone.

Examples
--------
>>> import numpy as np, binimg
>>> t = np.zeros((4, 5), dtype=bool); t[0, :] = True; t[1:3, 2] = True
>>> g = binimg.skeleton_graph(t)
>>> g.nodes["kind"].tolist(), g.branches["length"].tolist()
([0, 1, 0, 0], [2.0, 2.0, 2.0])
)";

constexpr char kPruneDoc[] = R"(Removes end branches shorter than min_length, round after round.

Each round removes every branch from an end point to a junction shorter than ``min_length``
along its path (the junction stays), then the graph is judged again: a junction left with two
branches joins them into one. The rounds stop when one removes nothing. A lone segment (end
point to end point) and an isolated pixel stay unless ``lone_segments`` is true. The result
holds only pixels of the input and as many 8-connected pieces.

Parameters
----------
skeleton : (M, N) ndarray of bool or uint8
min_length : float
    At least 0.
lone_segments : bool, optional
    Also remove lone segments and isolated pixels shorter than ``min_length``.

Returns
-------
pruned : (M, N) ndarray of the input's dtype
)";

// One row of the nodes table. The member names become the numpy column names through the
// registration in register_skeleton, so renaming one changes what Python code sees, and a new
// member must be added there as well. graph_of fills the record by position, so the order counts
// too.
struct NodeRecord {
  std::int32_t skeleton;
  std::int8_t kind;
  double row, col;
  std::int32_t pixels, degree;
};

// One row of the branches table, likewise filled by position. Neighbouring members share types, so
// swapping two of them would still compile and would silently exchange their columns.
struct BranchRecord {
  std::int32_t skeleton, first_node, last_node;
  std::int8_t kind;
  double length, distance;
  std::int32_t first_row, first_col, last_row, last_col;
  std::int64_t pixels;
};

// One row of the summary table, a row for each skeleton. The totals of the whole image go into a
// dict instead and do not use this type.
struct SummaryRecord {
  std::int32_t skeleton, row, col;
  std::int64_t pixels, branches, junctions, end_points, isolated_points, triple_points,
      quadruple_points;
  double total_length, average_length, longest_length;
  std::int32_t longest_branch;
};

// The list follows the member order of SummaryRecord, and y comes before x because row comes
// before col. Any change to the record's order has to be made here too.
SummaryRecord record_of(const binimg::SkeletonSummary& s) {
  return {s.skeleton,
          s.y,
          s.x,
          s.pixels,
          s.branches,
          s.junctions,
          s.end_points,
          s.isolated_points,
          s.triple_points,
          s.quadruple_points,
          s.total_length,
          s.average_length,
          s.longest_length,
          s.longest_branch};
}

// What Python holds as a SkeletonGraph: the library's graph and the Python copies made from it.
// The graph is const and shared, and graph_state() reads it as well as draw(). The copies are
// independent memory, so nothing written into an array reaches the graph. shape is (rows,
// columns).
struct Graph {
  std::shared_ptr<const binimg::SkeletonGraph> graph;  // for draw()
  py::array nodes;
  py::array branches;
  py::list paths;
  py::array summary;
  py::dict total;
  std::pair<py::ssize_t, py::ssize_t> shape;
};

// The Python form of a graph and its summaries.
Graph graph_of(binimg::SkeletonGraph&& graph, const binimg::SkeletonSummaries& summaries) {
  // Takes the graph by rvalue and keeps it in the result, so the caller's graph is spent
  // afterwards. Python objects are created throughout, so the interpreter lock must be held.
  Graph out;
  out.shape = {graph.height, graph.width};
  py::array_t<NodeRecord> nodes(static_cast<py::ssize_t>(graph.nodes.size()));
  NodeRecord* const node_rows = nodes.mutable_data();
  for (std::size_t n = 0; n < graph.nodes.size(); ++n) {
    const binimg::SkeletonNode& node = graph.nodes[n];
    // The library stores a centroid as x and y; the table wants row and col, so y is written
    // first.
    node_rows[n] = {node.skeleton, static_cast<std::int8_t>(node.kind), node.y, node.x, node.pixels,
                    node.degree};
  }
  py::array_t<BranchRecord> branches(static_cast<py::ssize_t>(graph.branches.size()));
  BranchRecord* const branch_rows = branches.mutable_data();
  for (std::size_t b = 0; b < graph.branches.size(); ++b) {
    const binimg::SkeletonBranch& branch = graph.branches[b];
    const auto path = graph.path(b);
    // The end pixels are read from the path's first and last entries, so each branch must have at
    // least one pixel. graph_from_state enforces this for unpickled graphs.
    branch_rows[b] = {branch.skeleton,
                      branch.first_node,
                      branch.last_node,
                      static_cast<std::int8_t>(branch.kind),
                      branch.length,
                      branch.distance,
                      path.front().y,
                      path.front().x,
                      path.back().y,
                      path.back().x,
                      static_cast<std::int64_t>(path.size())};
    // Paths differ in length, so each gets an array of its own, of shape (K, 2), rather than a
    // place in the table.
    py::array_t<std::int32_t> points({static_cast<py::ssize_t>(path.size()), py::ssize_t{2}});
    std::int32_t* const p = points.mutable_data();
    for (std::size_t k = 0; k < path.size(); ++k) {
      // Row before column: a first pixel with x 4 and y 1 is stored as p[0] = 1 and p[1] = 4.
      p[2 * k] = path[k].y;
      p[2 * k + 1] = path[k].x;
    }
    // Appended in branch order, so paths[b] belongs to row b of branches; to_networkx relies on
    // this.
    out.paths.append(std::move(points));
  }
  py::array_t<SummaryRecord> summary(static_cast<py::ssize_t>(summaries.skeletons.size()));
  SummaryRecord* const summary_rows = summary.mutable_data();
  for (std::size_t s = 0; s < summaries.skeletons.size(); ++s) {
    summary_rows[s] = record_of(summaries.skeletons[s]);
  }
  const binimg::SkeletonSummary& t = summaries.image;
  // The number of skeletons is taken from the graph; the entries that follow come from the summary
  // of the whole image.
  out.total["skeletons"] = graph.skeletons;
  out.total["pixels"] = t.pixels;
  out.total["branches"] = t.branches;
  out.total["junctions"] = t.junctions;
  out.total["end_points"] = t.end_points;
  out.total["isolated_points"] = t.isolated_points;
  out.total["triple_points"] = t.triple_points;
  out.total["quadruple_points"] = t.quadruple_points;
  out.total["total_length"] = t.total_length;
  out.total["average_length"] = t.average_length;
  out.total["longest_length"] = t.longest_length;
  out.total["longest_branch"] = t.longest_branch;
  out.nodes = std::move(nodes);
  out.branches = std::move(branches);
  out.summary = std::move(summary);
  // This move has to come after the last use of graph above, since the loops and the totals still
  // read from it.
  out.graph = std::make_shared<const binimg::SkeletonGraph>(std::move(graph));
  return out;
}

// Building and summarising both work on library types alone and can run without the interpreter
// lock. The conversion to Python objects waits until the block has ended and the lock is held
// again.
Graph skeleton_graph(const ArrayArg& image, int threads) {
  const binimg::Threads count = threads_of(threads);
  const InputImage input(image, "skeleton", InputImage::binary, count);
  binimg::SkeletonGraph graph;
  binimg::SkeletonSummaries summaries;
  {
    py::gil_scoped_release release;
    graph = binimg::skeleton_graph(input.view(), count);
    summaries = binimg::summarize(graph);
  }
  return graph_of(std::move(graph), summaries);
}

// A graph travels to and from a Dask worker or a process pool by pickle as the library's own
// graph (nodes, branches, their pixels), from which the arrays and summaries are made again
// exactly as skeleton_graph() made them.
template <typename T>
py::array_t<T> table(const std::vector<T>& cells, py::ssize_t rows, py::ssize_t cols) {
  // cells must hold rows * cols values, one row after another: the copy takes its length from
  // cells, not from the new array. Two rows of four need eight cells.
  py::array_t<T> out({rows, cols});
  std::copy(cells.begin(), cells.end(), out.mutable_data());
  return out;
}

// Writes each pixel as x then y, the opposite order to the arrays in paths. pixels_of reads the
// pairs back in this same order, so the two must change together.
py::array_t<std::int32_t> pixel_table(const std::vector<binimg::SkeletonPixel>& pixels) {
  std::vector<std::int32_t> cells;
  cells.reserve(pixels.size() * 2);
  for (const binimg::SkeletonPixel& p : pixels) {
    cells.push_back(p.x);
    cells.push_back(p.y);
  }
  return table(cells, static_cast<py::ssize_t>(pixels.size()), 2);
}

// Flattens the library's graph into a tuple of 12 fields that graph_from_state reads by position:
// width, height, skeleton count and pixel count at 0 to 3, node tables at 4 and 5, branch tables
// at 6 and 7, node pixels and their offsets at 8 and 9, path pixels and their offsets at 10 and
// 11. The tables and summaries shown to Python are left out, as they can be derived again.
py::tuple graph_state(const Graph& g) {
  const binimg::SkeletonGraph& graph = *g.graph;
  std::vector<std::int32_t> node_ints;
  std::vector<double> node_xy;
  for (const binimg::SkeletonNode& n : graph.nodes) {
    // Integers and doubles go into separate tables because each array has one element type. The
    // order kind, pixels, degree, skeleton is read back as v[0] to v[3].
    node_ints.insert(node_ints.end(),
                     {static_cast<std::int32_t>(n.kind), n.pixels, n.degree, n.skeleton});
    node_xy.insert(node_xy.end(), {n.x, n.y});
  }
  std::vector<std::int32_t> branch_ints;
  std::vector<double> branch_lengths;
  for (const binimg::SkeletonBranch& b : graph.branches) {
    // Read back in the same order: first node, last node, kind, skeleton.
    branch_ints.insert(branch_ints.end(),
                       {b.first_node, b.last_node, static_cast<std::int32_t>(b.kind), b.skeleton});
    branch_lengths.insert(branch_lengths.end(), {b.length, b.distance});
  }
  const auto nodes = static_cast<py::ssize_t>(graph.nodes.size());
  const auto branches = static_cast<py::ssize_t>(graph.branches.size());
  // An offset table has one entry more than it has items, so that entries n and n + 1 bound the
  // pixels of item n. Nodes of 1 and 3 pixels give the offsets 0, 1, 4.
  return py::make_tuple(graph.width, graph.height, graph.skeletons, graph.pixels,
                        table(node_ints, nodes, 4), table(node_xy, nodes, 2),
                        table(branch_ints, branches, 4), table(branch_lengths, branches, 2),
                        pixel_table(graph.node_pixels), table(graph.node_begin, nodes + 1, 1),
                        pixel_table(graph.path_pixels), table(graph.path_begin, branches + 1, 1));
}

template <typename T>
std::vector<T> cells_of(const py::handle& value, py::ssize_t rows, py::ssize_t cols) {
  // ensure converts the value to a row-major array of T, or returns an empty handle when it
  // cannot; that case is caught by the first test below. Row-major, contiguous storage is what
  // allows the cells to be copied as one plain range.
  const auto array = py::array_t<T, py::array::c_style | py::array::forcecast>::ensure(value);
  if (!array || array.ndim() != 2 || array.shape(0) != rows || array.shape(1) != cols) {
    throw std::runtime_error("binimg.SkeletonGraph: a pickled table has the wrong shape");
  }
  return {array.data(), array.data() + array.size()};
}

std::vector<binimg::SkeletonPixel> pixels_of(const py::handle& value,
                                             const std::vector<std::int64_t>& begin, int width,
                                             int height) {
  // The last offset is the total number of pixels, so it fixes how many rows the table must have.
  // begin must come from begins_of, which ensures it has at least one entry and does not fall.
  const std::vector<std::int32_t> cells =
      cells_of<std::int32_t>(value, static_cast<py::ssize_t>(begin.back()), 2);
  std::vector<binimg::SkeletonPixel> pixels(cells.size() / 2);
  for (std::size_t k = 0; k < pixels.size(); ++k) {
    pixels[k] = {cells[2 * k], cells[2 * k + 1]};
    // Both upper bounds are exclusive: with a width of 5, x may be 0 to 4. An image without
    // columns or rows therefore admits no pixel at all.
    if (pixels[k].x < 0 || pixels[k].y < 0 || pixels[k].x >= width || pixels[k].y >= height) {
      throw std::runtime_error("binimg.SkeletonGraph: a pickled pixel lies outside the image");
    }
  }
  return pixels;
}

// Offsets into a pixel table: from 0, never falling.
std::vector<std::int64_t> begins_of(const py::handle& value, std::size_t count) {
  std::vector<std::int64_t> begin =
      cells_of<std::int64_t>(value, static_cast<py::ssize_t>(count + 1), 1);
  // Starting at 0 and never falling also rules out negative offsets. 0, 1, 4 passes and 0, 4, 1 is
  // refused. Equal neighbours, meaning an item without pixels, pass here and are caught later in
  // graph_from_state.
  if (begin.front() != 0 || !std::is_sorted(begin.begin(), begin.end())) {
    throw std::runtime_error("binimg.SkeletonGraph: pickled pixel offsets are not in order");
  }
  return begin;
}

// The inverse of graph_state. Each table's shape, the kinds, the indices, the offsets and the
// pixel positions are checked before the library summarises the graph, and a mismatch raises
// RuntimeError.
Graph graph_from_state(const py::tuple& state) {
  if (state.size() != 12) {
    throw std::runtime_error("binimg.SkeletonGraph: a pickled state of 12 fields is expected");
  }
  binimg::SkeletonGraph graph;
  graph.width = state[0].cast<int>();
  graph.height = state[1].cast<int>();
  graph.skeletons = state[2].cast<std::int32_t>();
  graph.pixels = state[3].cast<std::int64_t>();
  // The two integer tables set the number of nodes and branches; the tables of doubles and the
  // offsets must then agree with these counts or cells_of throws.
  const auto nodes = py::len(state[4]);
  const auto branches = py::len(state[6]);
  const auto node_ints = cells_of<std::int32_t>(state[4], static_cast<py::ssize_t>(nodes), 4);
  const auto node_xy = cells_of<double>(state[5], static_cast<py::ssize_t>(nodes), 2);
  const auto branch_ints = cells_of<std::int32_t>(state[6], static_cast<py::ssize_t>(branches), 4);
  const auto branch_lengths = cells_of<double>(state[7], static_cast<py::ssize_t>(branches), 2);
  if (graph.width < 0 || graph.height < 0 || graph.skeletons < 0) {
    throw std::runtime_error("binimg.SkeletonGraph: a pickled size is negative");
  }
  const auto skeleton_in_range = [&](std::int32_t s) { return s >= 0 && s < graph.skeletons; };
  // kNoNode is let through because a loop without nodes has no node at either end. Other values
  // must be a row of the node table.
  const auto node_in_range = [&](std::int32_t n) {
    return n == binimg::kNoNode || (n >= 0 && static_cast<std::size_t>(n) < nodes);
  };
  for (std::size_t n = 0; n < nodes; ++n) {
    const std::int32_t* const v = &node_ints[4 * n];
    // The number is cast to an enum below and later serves as an index into kNodeKinds, so it has
    // to be in range first. The test takes isolated as the highest kind; a kind added after it
    // would need a new limit here.
    if (v[0] < 0 || v[0] > static_cast<std::int32_t>(binimg::NodeKind::isolated) ||
        !skeleton_in_range(v[3])) {
      throw std::runtime_error("binimg.SkeletonGraph: a pickled node has no kind");
    }
    // Centroid x comes before y here, matching the order in which graph_state wrote node_xy,
    // followed by pixels, degree and skeleton.
    graph.nodes.push_back({static_cast<binimg::NodeKind>(v[0]), node_xy[2 * n], node_xy[2 * n + 1],
                           v[1], v[2], v[3]});
  }
  for (std::size_t b = 0; b < branches; ++b) {
    const std::int32_t* const v = &branch_ints[4 * b];
    // Both ends, the skeleton and the kind are checked before the cast. loop is taken as the
    // highest branch kind, in step with the four names in kBranchKinds.
    if (!node_in_range(v[0]) || !node_in_range(v[1]) || !skeleton_in_range(v[3]) || v[2] < 0 ||
        v[2] > static_cast<std::int32_t>(binimg::BranchKind::loop)) {
      throw std::runtime_error("binimg.SkeletonGraph: a pickled branch is not a branch");
    }
    graph.branches.push_back({v[0], v[1], static_cast<binimg::BranchKind>(v[2]),
                              branch_lengths[2 * b], branch_lengths[2 * b + 1], v[3]});
  }
  // Offsets are read before their pixels, although they follow them in the tuple, because
  // pixels_of needs them to know the table's size.
  graph.node_begin = begins_of(state[9], nodes);
  graph.node_pixels = pixels_of(state[8], graph.node_begin, graph.width, graph.height);
  graph.path_begin = begins_of(state[11], branches);
  graph.path_pixels = pixels_of(state[10], graph.path_begin, graph.width, graph.height);
  // Every node has a pixel and every branch a path: the summaries read their first ones.
  for (std::size_t n = 0; n < nodes; ++n) {
    // Offsets 0, 2, 2 would leave node 1 empty: its entries are both 2.
    if (graph.node_begin[n] == graph.node_begin[n + 1]) {
      throw std::runtime_error("binimg.SkeletonGraph: a pickled node has no pixels");
    }
  }
  for (std::size_t b = 0; b < branches; ++b) {
    if (graph.path_begin[b] == graph.path_begin[b + 1]) {
      throw std::runtime_error("binimg.SkeletonGraph: a pickled branch has no path");
    }
  }
  // The summaries are computed afresh, so they agree with the graph that was just read rather than
  // with anything stored.
  const binimg::SkeletonSummaries summaries = binimg::summarize(graph);
  return graph_of(std::move(graph), summaries);
}

// Indexed by the numeric kind in a table row, so the order of the names must follow the numbers: 0
// end point, 1 junction, 2 isolated.
constexpr const char* kNodeKinds[] = {"end_point", "junction", "isolated"};
constexpr const char* kBranchKinds[] = {"end_to_end", "end_to_junction", "junction_to_junction",
                                        "loop"};

// A MultiGraph with a node a row of `nodes` and an edge a branch (its key the branch's index). A
// loop without nodes gets a node of its own, of kind "ring", at its first pixel, numbered after
// the others, so that it is an edge like every branch.
py::object to_networkx(const Graph& g) {
  // Imported at the time of the call, so networkx is needed only by those who use this method;
  // without it the import error reaches the caller.
  const py::module_ nx = py::module_::import("networkx");
  py::object graph = nx.attr("MultiGraph")();
  const auto nodes = g.nodes.cast<py::array_t<NodeRecord>>();
  const auto branches = g.branches.cast<py::array_t<BranchRecord>>();
  const NodeRecord* const node_rows = nodes.data();
  // Each node is named by its row number, so first_node and last_node of a branch can be used
  // directly as the ends of an edge.
  for (py::ssize_t n = 0; n < nodes.size(); ++n) {
    const NodeRecord& r = node_rows[n];
    graph.attr("add_node")(n, py::arg("kind") = kNodeKinds[r.kind], py::arg("row") = r.row,
                           py::arg("col") = r.col, py::arg("pixels") = r.pixels,
                           py::arg("skeleton") = r.skeleton);
  }
  // The first number not taken by a row of nodes. With 3 nodes and two loops without nodes, the
  // loops get nodes 3 and 4.
  py::ssize_t next = nodes.size();
  const BranchRecord* const branch_rows = branches.data();
  for (py::ssize_t b = 0; b < branches.size(); ++b) {
    const BranchRecord& r = branch_rows[b];
    py::ssize_t first = r.first_node;
    py::ssize_t last = r.last_node;
    // Giving both ends the same new number makes the branch an edge from the ring node to itself.
    // The node counts 0 pixels because the loop's pixels belong to its path.
    if (first < 0) {
      first = last = next++;
      graph.attr("add_node")(first, py::arg("kind") = "ring", py::arg("row") = r.first_row,
                             py::arg("col") = r.first_col, py::arg("pixels") = 0,
                             py::arg("skeleton") = r.skeleton);
    }
    // Two junctions can be joined by several branches. The branch index as key keeps such parallel
    // edges apart and leads back to the row in branches.
    graph.attr("add_edge")(first, last, py::arg("key") = b, py::arg("kind") = kBranchKinds[r.kind],
                           py::arg("length") = r.length, py::arg("distance") = r.distance,
                           py::arg("skeleton") = r.skeleton,
                           py::arg("path") = g.paths[static_cast<std::size_t>(b)]);
  }
  return graph;
}

py::array draw(const Graph& g, const py::object& picture) {
  // Left empty when no picture is given; the library then receives a default view in its place.
  // The picture is wrapped before the lock is released, as that step handles Python objects.
  std::optional<InputImage> input;
  if (!picture.is_none()) {
    input.emplace(picture, "picture");
  }
  std::vector<std::uint8_t> rgb;
  {
    py::gil_scoped_release release;
    rgb = binimg::draw_skeleton_graph(*g.graph, input ? input->view() : binimg::ConstImageView());
  }
  // The library's bytes are copied straight in, so they must be ordered by row, then column, then
  // colour, and number rows * columns * 3.
  py::array_t<std::uint8_t> out({g.shape.first, g.shape.second, py::ssize_t{3}});
  std::copy(rgb.begin(), rgb.end(), out.mutable_data());
  return out;
}

// Goes from image to image and builds no graph object for Python. To see the graph of what is
// left, pass the result to skeleton_graph.
py::array prune(const ArrayArg& image, double min_length, bool lone_segments) {
  const InputImage input(image, "skeleton");
  binimg::Image result;
  {
    py::gil_scoped_release release;
    // The braces fill the library's options by position: the length limit first, then the flag for
    // lone segments.
    result = binimg::prune(input.view(), {min_length, lone_segments});
  }
  return input.like_input(std::move(result));
}

}  // namespace

// The dtype registrations come first because pybind11 raises an error when an array of an
// unregistered struct is made. Each lists the members that become columns.
void register_skeleton(py::module_& m) {
  PYBIND11_NUMPY_DTYPE(NodeRecord, skeleton, kind, row, col, pixels, degree);
  PYBIND11_NUMPY_DTYPE(BranchRecord, skeleton, first_node, last_node, kind, length, distance,
                       first_row, first_col, last_row, last_col, pixels);
  PYBIND11_NUMPY_DTYPE(SummaryRecord, skeleton, row, col, pixels, branches, junctions, end_points,
                       isolated_points, triple_points, quadruple_points, total_length,
                       average_length, longest_length, longest_branch);
  // No constructor is bound, so Python obtains these objects from skeleton_graph or by unpickling.
  // The attributes are read-only in that they cannot be rebound to other objects.
  py::class_<Graph>(m, "SkeletonGraph",
                    "What binimg.skeleton_graph found: nodes, branches, paths, summary, total.")
      .def_readonly("nodes", &Graph::nodes)
      .def_readonly("branches", &Graph::branches)
      .def_readonly("paths", &Graph::paths)
      .def_readonly("summary", &Graph::summary)
      .def_readonly("total", &Graph::total)
      .def_readonly("shape", &Graph::shape)
      .def(py::pickle(&graph_state, &graph_from_state))
      .def("to_networkx", &to_networkx,
           "A networkx MultiGraph: a node a row of nodes (kind, row, col, pixels, skeleton), an "
           "edge a branch keyed by its index (kind, length, distance, skeleton, path); a loop "
           "without nodes hangs on a node of kind 'ring' of its own, numbered after the others.")
      .def("draw", &draw, py::arg("picture") = py::none(),
           "An (M, N, 3) uint8 RGB picture of the graph over `picture` (the image it was "
           "thinned from, in dark grey; black without one): branches by kind (orange end to "
           "junction, blue junction to junction, green end to end, violet loops), end points "
           "red, junctions yellow.")
      .def("__repr__", [](const Graph& g) {
        // Each table has one dimension with a record per row, so its size is the number of
        // skeletons, nodes or branches.
        return "<binimg.SkeletonGraph: " + std::to_string(g.summary.size()) + " skeletons, " +
               std::to_string(g.nodes.size()) + " nodes, " + std::to_string(g.branches.size()) +
               " branches>";
      });
  m.def("skeleton_graph", &skeleton_graph, py::arg("skeleton"), py::kw_only(),
        py::arg("threads") = 1, kGraphDoc);
  m.def("prune", &prune, py::arg("skeleton"), py::arg("min_length"),
        py::arg("lone_segments") = false, kPruneDoc);
}

}  // namespace binimg_python
