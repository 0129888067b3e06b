// binimg skeleton: thin the input (or take it as a skeleton already), prune its short end
// branches, write the skeleton image, and optionally its branches, nodes and figures as tables
// and its graph as JSON in networkx's node-link form.

#include "binimg/skeleton_graph.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "binimg/thin.h"
#include "command.h"
#include "subcommands.h"
#include "table.h"

namespace binimg_cli {

namespace {

// These strings become values in the node table and the graph JSON, so changing one changes the
// output format. The last kind breaks out to the final return, which gives every path a result; a
// value outside the enumerators would also read as "isolated".
const char* kind_name(binimg::NodeKind kind) {
  switch (kind) {
    case binimg::NodeKind::end_point:
      return "end_point";
    case binimg::NodeKind::junction:
      return "junction";
    case binimg::NodeKind::isolated:
      break;
  }
  return "isolated";
}

// Built like the overload above, with loop as the kind that falls to the final return. The branch
// table and the graph's links both take their kind from here.
const char* kind_name(binimg::BranchKind kind) {
  switch (kind) {
    case binimg::BranchKind::end_to_end:
      return "end_to_end";
    case binimg::BranchKind::end_to_junction:
      return "end_to_junction";
    case binimg::BranchKind::junction_to_junction:
      return "junction_to_junction";
    case binimg::BranchKind::loop:
      break;
  }
  return "loop";
}

// One row a branch in the graph's order, so the "branch" cell is the index that graph_json uses as
// a link's key.
Table branch_table(const binimg::SkeletonGraph& graph) {
  Table table;
  table.records = "branches";
  table.columns = {"branch",   "skeleton", "first_node", "last_node", "kind",   "length",
                   "distance", "first_x",  "first_y",    "last_x",    "last_y", "pixels"};
  for (std::size_t b = 0; b < graph.branches.size(); ++b) {
    const binimg::SkeletonBranch& branch = graph.branches[b];
    const auto path = graph.path(b);
    // A loop without nodes has no node to name: an empty cell (null in JSON).
    const auto node = [](std::int32_t n) { return n == binimg::kNoNode ? Cell() : Cell(n); };
    // The cells follow table.columns by position. Rendering checks only that the counts agree, so
    // two swapped cells would land under the wrong names unnoticed. front() and back() need a path
    // of at least one pixel.
    table.rows.push_back({b, branch.skeleton, node(branch.first_node), node(branch.last_node),
                          kind_name(branch.kind), branch.length, branch.distance, path.front().x,
                          path.front().y, path.back().x, path.back().y, path.size()});
  }
  return table;
}

// The "node" cell is the index in graph.nodes, the same number that first_node and last_node hold
// in the branch table and that graph_json gives as id.
Table node_table(const binimg::SkeletonGraph& graph) {
  Table table;
  table.records = "nodes";
  table.columns = {"node", "skeleton", "kind", "x", "y", "pixels", "degree"};
  for (std::size_t n = 0; n < graph.nodes.size(); ++n) {
    const binimg::SkeletonNode& node = graph.nodes[n];
    table.rows.push_back(
        {n, node.skeleton, kind_name(node.kind), node.x, node.y, node.pixels, node.degree});
  }
  return table;
}

// The figures shared by one skeleton's row and the whole image's summary, in the order of
// kSummaryFigures; the two lists have to change together.
std::vector<Cell> summary_row(const binimg::SkeletonSummary& s) {
  // A negative index means there is no longest branch, and the cell stays empty instead of showing
  // that number.
  const Cell longest = s.longest_branch < 0 ? Cell() : Cell(s.longest_branch);
  return {s.pixels,        s.branches,         s.junctions,    s.end_points,     s.isolated_points,
          s.triple_points, s.quadruple_points, s.total_length, s.average_length, s.longest_length,
          longest};
}

// Used twice: as the CSV and JSON column names after skeleton, x and y, and as the member names of
// the image object. Each name belongs to the cell at the same position in summary_row.
const std::vector<std::string> kSummaryFigures = {
    "pixels",          "branches",       "junctions",        "end_points",
    "isolated_points", "triple_points",  "quadruple_points", "total_length",
    "average_length",  "longest_length", "longest_branch"};

// One row a skeleton; the whole image's figures go to the JSON form, as `image`.
Table summary_table(const binimg::SkeletonGraph& graph) {
  const binimg::SkeletonSummaries summaries = binimg::summarize(graph);
  Table table;
  table.records = "skeletons";
  table.columns = {"skeleton", "x", "y"};
  table.columns.insert(table.columns.end(), kSummaryFigures.begin(), kSummaryFigures.end());
  for (const binimg::SkeletonSummary& s : summaries.skeletons) {
    // Three cells of its own, then the eleven figures: fourteen in all, matching the three columns
    // set above plus kSummaryFigures.
    std::vector<Cell> row = {s.skeleton, s.x, s.y};
    const std::vector<Cell> figures = summary_row(s);
    row.insert(row.end(), figures.begin(), figures.end());
    table.rows.push_back(std::move(row));
  }
  // Starts with the number of skeletons, a figure summary_row does not give; the ordered JSON type
  // then keeps the others in the order they are added.
  nlohmann::ordered_json image = {{"skeletons", graph.skeletons}};
  const std::vector<Cell> figures = summary_row(summaries.image);
  for (std::size_t k = 0; k < figures.size(); ++k) {
    // Goes through json_value so that an empty longest_branch becomes null and floats keep their
    // short digits, as in the rows.
    image[kSummaryFigures[k]] = json_value(figures[k]);
  }
  table.meta["image"] = std::move(image);
  return table;
}

// networkx's node-link form of a MultiGraph: a node a graph node, a link a branch keyed by its
// index. A loop without nodes hangs on a node of kind "ring" of its own at its first pixel,
// numbered after the others, so that every branch is a link.
std::string graph_json(const binimg::SkeletonGraph& graph, bool paths) {
  nlohmann::ordered_json json;
  json["directed"] = false;
  json["multigraph"] = true;
  json["graph"] = {
      {"width", graph.width}, {"height", graph.height}, {"skeletons", graph.skeletons}};
  nlohmann::ordered_json nodes = nlohmann::ordered_json::array();
  for (std::size_t n = 0; n < graph.nodes.size(); ++n) {
    const binimg::SkeletonNode& node = graph.nodes[n];
    nodes.push_back({{"id", n},
                     {"kind", kind_name(node.kind)},
                     {"x", node.x},
                     {"y", node.y},
                     {"pixels", node.pixels},
                     {"degree", node.degree},
                     {"skeleton", node.skeleton}});
  }
  nlohmann::ordered_json links = nlohmann::ordered_json::array();
  // The first id no real node uses. With 5 nodes, ids 0 to 4 are taken, and two loops without
  // nodes get 5 and 6.
  std::size_t next = graph.nodes.size();
  for (std::size_t b = 0; b < graph.branches.size(); ++b) {
    const binimg::SkeletonBranch& branch = graph.branches[b];
    const auto path = graph.path(b);
    // For a branch without nodes these casts give no usable id; both values are replaced below
    // before the link is built.
    std::size_t source = static_cast<std::size_t>(branch.first_node);
    std::size_t target = static_cast<std::size_t>(branch.last_node);
    // Only first_node is tested, which relies on a branch having either both its nodes or neither.
    if (branch.first_node == binimg::kNoNode) {
      // Source and target are the same new node, so the link is a self-loop. Its two ends account
      // for the degree of 2 written below.
      source = target = next++;
      nodes.push_back({{"id", source},
                       {"kind", "ring"},
                       {"x", path.front().x},
                       {"y", path.front().y},
                       {"pixels", 0},
                       {"degree", 2},
                       {"skeleton", branch.skeleton}});
    }
    // Two branches may join the same pair of nodes; the key, unique for each branch, keeps such
    // links apart in a multigraph.
    nlohmann::ordered_json link = {{"source", source},
                                   {"target", target},
                                   {"key", b},
                                   {"kind", kind_name(branch.kind)},
                                   {"length", branch.length},
                                   {"distance", branch.distance},
                                   {"skeleton", branch.skeleton}};
    if (paths) {
      nlohmann::ordered_json points = nlohmann::ordered_json::array();
      for (const binimg::SkeletonPixel p : path) {
        // Two numbers in braces become the JSON array [x, y]; the library would build an object
        // only from pairs that start with a string.
        points.push_back({p.x, p.y});
      }
      link["path"] = std::move(points);
    }
    links.push_back(std::move(link));
  }
  // Moved in only now, because the loop over the branches may still add ring nodes.
  json["nodes"] = std::move(nodes);
  json["links"] = std::move(links);
  return json.dump() + "\n";
}

// The colour drawing's format: PNG for .png, the netpbm colour form (P6) for .ppm and "-".
binimg::ImageFormat drawing_format(const std::string& path) {
  // Compares the end of the name without regard to case, but lowers only the name, so the suffix
  // has to be passed in lower case. For "Map.PNG" and ".png" the comparison starts at index 7 - 4
  // = 3. The length test keeps that subtraction from wrapping round.
  const auto ends_with = [&](const char* suffix) {
    const std::string s = suffix;
    if (path.size() < s.size()) {
      return false;
    }
    for (std::size_t k = 0; k < s.size(); ++k) {
      // The cast matters for bytes above 127: where char is signed they would be negative, and
      // std::tolower is undefined for such values other than EOF.
      if (std::tolower(static_cast<unsigned char>(path[path.size() - s.size() + k])) != s[k]) {
        return false;
      }
    }
    return true;
  };
  // Standard output has no extension to go by, so its name is accepted here before the refusal at
  // the end can apply.
  if (path == kStandardStream || ends_with(".ppm")) {
    return binimg::ImageFormat::pgm;
  }
  if (ends_with(".png")) {
    return binimg::ImageFormat::png;
  }
  throw UsageError("--draw " + path + ": the name does not end in .png or .ppm");
}

// Writes a finished text through the job's OutputSet. A short write throws, which leaves the job
// before its commit.
void put(OutputSet& outputs, const std::string& path, const std::string& text) {
  std::FILE* const out = outputs.open(path);
  if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) {
    throw binimg::Error("cannot write " + display_name(path, true));
  }
}

}  // namespace

// Sets up the options and stores the batch in run. For each job the work reads the input, thins or
// copies it, prunes, writes the skeleton, then derives the requested tables, graph and drawing
// from that same skeleton, and commits last.
void add_skeleton(CLI::App& app, Run& run) {
  CLI::App* const command = app.add_subcommand(
      "skeleton",
      "Thin, prune short end branches, and measure the skeleton: its branches, end points and "
      "junctions");
  struct Options {
    InputOptions input;
    BatchOptions batch;
    int connectivity = 4;
    bool thinned = false;
    double prune = 0.0;
    bool prune_lone = false;
    // An output name left empty means that output was not asked for; the work below tests each
    // name with empty().
    std::string branches;
    std::string nodes;
    std::string graph;
    bool paths = false;
    std::string summary;
    std::string draw;
  };
  // Has to outlive this function: the parser fills the fields later and run reads them later
  // still, each lambda holding its own copy of the pointer.
  const auto options = std::make_shared<Options>();
  add_input_options(*command, options->input);
  // Only 4 and 8 pass the check, so the work can treat whatever is not 8 as 4. With --thinned the
  // value is not used.
  command
      ->add_option("-c,--connectivity", options->connectivity,
                   "Thinning: 4, skeletonize's result; 8, regions joined through corners stay "
                   "whole")
      ->check(CLI::IsMember({4, 8}));
  command->add_flag("--thinned", options->thinned,
                    "The input is a skeleton already: measure it as it is, without thinning");
  command
      ->add_option("-p,--prune", options->prune,
                   "Remove end branches shorter than this many pixels along their path, round "
                   "after round (default 0: none)")
      ->check(real_in(0.0, std::numeric_limits<double>::max()));
  command->add_flag("--prune-lone", options->prune_lone,
                    "Also remove lone segments (end point to end point) and isolated pixels "
                    "shorter than --prune");
  add_output_option(*command, options->batch, "--branches", options->branches,
                    "Also write one row a branch: CSV, or JSON for .json (one input; - for "
                    "standard output)");
  add_output_option(*command, options->batch, "--nodes", options->nodes,
                    "Also write one row a node (end point, junction or isolated pixel): CSV, "
                    "or JSON for .json");
  add_output_option(*command, options->batch, "--graph", options->graph,
                    "Also write the graph as JSON in networkx's node-link form "
                    "(networkx.node_link_graph reads it)");
  command->add_flag("--paths", options->paths,
                    "Put each branch's pixel path, [x, y] pairs, in the --graph file");
  add_output_option(*command, options->batch, "--summary", options->summary,
                    "Also write one row a skeleton (8-connected piece): counts of branches, "
                    "junctions, end points, triple and quadruple points, lengths; CSV, or JSON "
                    "for .json, which adds the whole image's figures");
  add_output_option(*command, options->batch, "--draw", options->draw,
                    "Also draw the graph in colour over the input (branches by kind, end points "
                    "red, junctions yellow): PNG, or PPM for .ppm");
  add_batch_options(*command, options->batch);
  command->callback([options, &run] {
    run = [options] {
      const auto work = [&](const Job& job) {
        const binimg::Image input = read_input(job.input, options->input);
        // A separate image in both cases, because pruning changes it in place while the drawing
        // still needs the input as it was read.
        binimg::Image skeleton =
            options->thinned
                ? input.clone()
                : binimg::thin(input, options->connectivity == 8 ? binimg::Connectivity::eight
                                                                 : binimg::Connectivity::four);
        // Runs before anything is written or measured, so the image, the tables and the graph all
        // describe the pruned skeleton.
        if (options->prune > 0.0 || options->prune_lone) {
          binimg::prune_in_place(skeleton, {options->prune, options->prune_lone});
        }
        OutputSet outputs;
        write_output(outputs, job, skeleton);
        // Building the graph is skipped when the skeleton image is the only output wanted; a new
        // graph output has to be added to this test as well.
        const bool measured = !options->branches.empty() || !options->nodes.empty() ||
                              !options->graph.empty() || !options->summary.empty() ||
                              !options->draw.empty();
        if (measured) {
          const binimg::SkeletonGraph graph = binimg::skeleton_graph(skeleton);
          if (!options->branches.empty()) {
            write_table(outputs, options->branches, branch_table(graph));
          }
          if (!options->nodes.empty()) {
            write_table(outputs, options->nodes, node_table(graph));
          }
          if (!options->graph.empty()) {
            put(outputs, options->graph, graph_json(graph, options->paths));
          }
          if (!options->summary.empty()) {
            write_table(outputs, options->summary, summary_table(graph));
          }
          if (!options->draw.empty()) {
            const std::string& path = options->draw;
            // The input lies under the drawn graph. The size comes from the graph, so the colour
            // pixels must have the graph's width and height.
            binimg::write_rgb(outputs.open(path), binimg::draw_skeleton_graph(graph, input),
                              graph.width, graph.height, drawing_format(path),
                              display_name(path, true));
          }
        }
        // Reached only when every output above was written; an exception on the way skips the
        // commit for the whole job.
        outputs.commit();
      };
      const auto check = [&] {
        check_threshold(options->input.threshold);
        // Without a graph file the paths would have nowhere to go, and the flag would be ignored
        // without a word.
        if (options->paths && options->graph.empty()) {
          throw UsageError("--paths goes into the --graph file: give --graph FILE");
        }
        if (!options->draw.empty()) {
          // Called only for the exception it throws on an unsuitable name; the format itself is
          // dropped here and worked out again when the drawing is written.
          drawing_format(options->draw);
        }
      };
      // The result of run_batch becomes the int that run returns.
      return run_batch("skeleton", options->batch, work, check);
    };
  });
}

}  // namespace binimg_cli
