// The lattice: nodes per candidate reading, links between groups, pruning
// and the backward search.
#include "ocr/recognise/LatticeDecoder.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ocr/recognise/Labels.h"

namespace {

// LatticeNode::script: a Script's number.
constexpr int kNeutral = int(Script::Neutral);

// Group numbers of the start and end nodes.
constexpr int kStartGroup = -1;
// Both special groups are negative, so group numbers from 0 up can index per-group vectors
// directly.
constexpr int kEndGroup = -2;
// Where the search for the line's first column starts.
constexpr int kFirstColumnSearch = 1000000;

int RightEdge(const OcrCandidateBox& box)
{
    // The last column inside the box, not the one after it: x 10 and width 10 give 19, so a box
    // starting at 20 follows it without a gap.
    return box.x + box.width - 1;
}

// What a node adds to a path after the node before it: its span x weight,
// less its cost, and its change cost after the other script, the script
// carried past any marks and digits between (a Chinese character's pieces
// read as a letter between two marks among Chinese change twice).
double Gain(const LatticeNode& before, const LatticeNode& node)
{
    const bool change = before.carried != kNeutral && node.script != kNeutral && before.carried != node.script;
    // Span 20, weight 9 (0.9 scaled) and cost 12 give 168; with a change cost of 36 after the
    // other script, 132. The end node's weight and costs are 0, so it adds nothing.
    return node.span * node.weight - node.cost - (change ? node.changeCost : 0.0);
}

// A linear scan by the pair (group, index), null when no node has it; each edge added costs two
// such scans.
LatticeNode* FindNode(Lattice& lattice, int group, int index)
{
    for (LatticeNode* n = lattice.head; n; n = n->next)
        if (n->group == group && n->index == index)
            return n;
    return nullptr;
}

} // namespace

Lattice::~Lattice()
{
    ClearLattice(*this);
}

void ClearLattice(Lattice& lattice)
{
    // Nodes and edges point at each other without owning, so dropping both deques at once leaves
    // nothing to unlink. On an empty lattice this changes nothing, which lets the destructor
    // follow an explicit clear.
    lattice.head = lattice.tail = nullptr;
    lattice.arena.clear();
    lattice.edges.clear();
}

bool CompareRightEdge(const OcrCandidateBox& a, const OcrCandidateBox& b)
{
    // Equal edges also give true, so this is not the strict ordering that std::sort requires.
    return RightEdge(a) <= RightEdge(b);
}

bool CompareEdgeScore(const LatticeEdge* a, const LatticeEdge* b)
{
    return a->score > b->score;
}

bool ComparePathMean(const PathHypothesis* a, const PathHypothesis* b)
{
    return a->estimate > b->estimate;
}

void ScaleCandidateWeights(OcrList<OcrCandidateBox>& candidates)
{
    // Works in place: a second call on the same list would scale the weights again, while the
    // costs in BuildLattice allow for one scaling.
    for (auto* c = candidates.head; c; c = c->next)
        for (auto* a = c->value.alternatives.head; a; a = a->next)
            a->value.weight *= kWeightScale;
}

void AddLatticeNode(Lattice& lattice, int group, int index, const OcrString& text, double weight, int predecessor)
{
    // A deque that grows at its end keeps its elements where they are, so the next, source and
    // tail pointers stay valid as nodes are added.
    LatticeNode& node = lattice.arena.emplace_back();
    node.group = group;
    node.index = index;
    node.text = text;
    node.weight = weight;
    node.pathLength = group >= 0 ? 1 : 0;
    node.predecessor = predecessor;
    if (lattice.tail)
        lattice.tail->next = &node;
    else
        lattice.head = &node;
    lattice.tail = &node;
}

void AddLatticeEdge(Lattice& lattice, int sourceGroup, int sourceIndex, int targetGroup, int targetIndex)
{
    LatticeNode* source = FindNode(lattice, sourceGroup, sourceIndex);
    LatticeNode* target = FindNode(lattice, targetGroup, targetIndex);
    if (!source || !target)
        return;
    LatticeEdge& edge = lattice.edges.emplace_back();
    edge.targetGroup = targetGroup;
    edge.targetIndex = targetIndex;
    edge.source = source;
    // Front insertion makes the list run from the newest edge to the oldest.
    edge.nextIn = target->inEdges;
    target->inEdges = &edge;
}

namespace {

// The boxes sorted by right edge, their columns, right-edge groups and the
// group each follows (kStartGroup for the line's first).
struct BoxGroups {
    // Pointers into the candidate list; the vectors below run parallel to this one, one entry per
    // box in sorted order.
    std::vector<const OcrCandidateBox*> boxes;
    std::vector<int> left, right, group, predecessor;
    int minStart = kFirstColumnSearch;  // the line's first column
    int count = 0;                      // groups
};

BoxGroups GroupByRightEdge(const OcrList<OcrCandidateBox>& candidates)
{
    BoxGroups g;
    for (auto* c = candidates.head; c; c = c->next)
        g.boxes.push_back(&c->value);
    const size_t n = g.boxes.size();
    g.left.resize(n);
    g.right.resize(n);
    g.group.resize(n);
    g.predecessor.resize(n);
    for (size_t i = 0; i < n; ++i) {
        g.left[i] = g.boxes[i]->x;
        g.right[i] = RightEdge(*g.boxes[i]);
        g.minStart = std::min(g.minStart, g.left[i]);
    }
    // Relies on the sort: equal right edges must be neighbours to share a number. Right edges 9,
    // 19, 19 give groups 0, 1, 1, and the increment after the loop turns the last number into the
    // count, 2.
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && g.right[i] != g.right[i - 1])
            ++g.count;
        g.group[i] = g.count;
    }
    ++g.count;
    for (size_t i = 0; i < n; ++i) {
        // Stays so for a box with no earlier box ending wholly before it, even if it starts right
        // of the line's first column; its span then takes in the columns skipped.
        g.predecessor[i] = kStartGroup;
        if (g.left[i] == g.minStart)
            continue;
        int limit = g.minStart;
        for (size_t j = 0; j < n; ++j) {
            // Picks the nearest right edge strictly left of the box. The group test keeps links
            // running from lower to higher groups, which the pruning order needs; without it a box
            // of width 0, whose right edge lies before its own left, could become its own
            // predecessor.
            if (g.right[j] < g.left[i] && g.right[j] > limit && g.group[j] < g.group[i]) {
                limit = g.right[j];
                g.predecessor[i] = g.group[j];
            }
        }
    }
    return g;
}

// Links every node to the start node or to each node of its predecessor
// group; groupSize: the nodes per group.
void LinkNodes(Lattice& lattice, const std::vector<int>& groupSize)
{
    for (LatticeNode* node = lattice.head; node; node = node->next) {
        if (node->group == kStartGroup)
            continue;
        if (node->predecessor == kStartGroup) {
            AddLatticeEdge(lattice, kStartGroup, 0, node->group, node->index);
            continue;
        }
        // Indices within a group run from 0 without gaps, so counting to its size reaches each
        // node. A predecessor group whose boxes have no alternatives has size 0 and leaves this
        // node without edges.
        const int size = groupSize[size_t(node->predecessor)];
        for (int k = 0; k < size; ++k)
            AddLatticeEdge(lattice, node->predecessor, k, node->group, node->index);
    }
}

} // namespace

bool BuildLattice(Lattice& lattice, OcrList<OcrCandidateBox>& candidates, int& groupCount)
{
    // Done before the empty check, so a failed build leaves no nodes from an earlier line behind.
    ClearLattice(lattice);
    groupCount = 0;
    if (candidates.count == 0)
        return false;
    // Must come before the grouping, which compares neighbours, and before the box pointers are
    // collected in list order.
    candidates.Sort(CompareRightEdge);
    const BoxGroups g = GroupByRightEdge(candidates);
    const size_t n = g.boxes.size();
    groupCount = g.count;

    // The costs are weight over the line's height (its median candidate's),
    // as the gains are weight over columns.
    std::vector<int> heights;
    for (const OcrCandidateBox* b : g.boxes)
        heights.push_back(b->height);
    // Places the median at n / 2 without a full sort; for an even number of boxes it is the upper
    // of the middle two.
    std::nth_element(heights.begin(), heights.begin() + std::ptrdiff_t(n / 2), heights.end());
    // For a median height of 40 a character costs 0.03 x 10 x 40 = 12 and a change of script 36,
    // on the same scale as span x scaled weight.
    const double cost = kCharacterCost * kWeightScale * heights[n / 2];
    const double changeCost = kScriptChangeCost * kWeightScale * heights[n / 2];
    AddLatticeNode(lattice, kStartGroup, 0, OcrString("<s>"), 0.0, kStartGroup);
    std::vector<int> groupSize(size_t(groupCount), 0), groupRight(size_t(groupCount), 0);
    // Boxes of one group share their right edge, so it doesn't matter which of them writes it
    // last.
    for (size_t i = 0; i < n; ++i)
        groupRight[size_t(g.group[i])] = g.right[i];
    for (size_t i = 0; i < n; ++i)
        for (const auto* a = g.boxes[i]->alternatives.head; a; a = a->next) {
            // The running group size serves as the index, so alternatives of different boxes in
            // one group are numbered on from each other.
            AddLatticeNode(lattice, g.group[i], groupSize[size_t(g.group[i])]++, a->value.text, a->value.weight,
                           g.predecessor[i]);
            // The tail is the node just added. It keeps a pointer to the box, so the candidates
            // must outlive any use of the node's box.
            lattice.tail->box = g.boxes[i];
            lattice.tail->script = lattice.tail->carried =
                int(ScriptOf(std::string(a->value.text.Text(), size_t(a->value.text.Length()))));
            lattice.tail->cost = cost;
            lattice.tail->changeCost = changeCost;
            // Boxes over columns 0-9, 10-19 and 0-19 get spans 10, 10 and 20: the two-character
            // path and the single one both cover 20 columns. Were the second box to start at 12,
            // its span would still be 10, since the gap counts towards it.
            lattice.tail->span = g.right[i] - (g.predecessor[i] == kStartGroup ? g.minStart - 1
                                                                                : groupRight[size_t(g.predecessor[i])]);
        }
    // The end follows the last group alone, so a path must reach the line's rightmost edge to
    // finish; a box ending earlier that no other box follows is a dead end.
    AddLatticeNode(lattice, kEndGroup, 0, OcrString("</s>"), 0.0, groupCount - 1);
    // Waits until the nodes exist, because AddLatticeEdge drops an edge without notice when either
    // end is missing.
    LinkNodes(lattice, groupSize);
    return true;
}

void PruneLatticeGroup(Lattice& lattice, int group)
{
    std::vector<LatticeEdge*> edges;
    for (LatticeNode* node = lattice.head; node; node = node->next) {
        if (node->group != group)
            continue;
        for (LatticeEdge* e = node->inEdges; e; e = e->nextIn) {
            const LatticeNode* p = e->source;
            // Needs the source's final score and carried script, so the source's group must have
            // been pruned before this one.
            e->score = p->score + Gain(*p, *node);
            edges.push_back(e);
        }
    }
    std::stable_sort(edges.begin(), edges.end(), CompareEdgeScore);
    // The limit is shared by the group's nodes: three nodes with six incoming edges each have 18
    // between them, the eight lowest go, and one node may lose all of its own.
    for (size_t i = kEdgesPerGroup; i < edges.size(); ++i) {
        LatticeEdge* gone = edges[i];
        LatticeNode* target = FindNode(lattice, gone->targetGroup, gone->targetIndex);
        // Walks the links themselves rather than the edges, so removing the first edge needs no
        // special case. The edge is only unlinked here; its storage stays in the deque.
        for (LatticeEdge** link = &target->inEdges; *link; link = &(*link)->nextIn) {
            if (*link == gone) {
                *link = gone->nextIn;
                break;
            }
        }
    }
    for (LatticeNode* node = lattice.head; node; node = node->next) {
        if (node->group != group)
            continue;
        const LatticeEdge* best = node->inEdges;
        if (!best) {
            // So low that adding ordinary gains does not lift it, which puts paths through this
            // node behind those that can reach the start.
            node->score = kPrunedNodeScore;
            continue;
        }
        for (const LatticeEdge* e = best->nextIn; e; e = e->nextIn)
            if (e->score > best->score)
                best = e;
        node->score = best->score;
        node->pathLength = best->source->pathLength + 1;
        // A node with a script of its own keeps the value BuildLattice gave it; a neutral one
        // passes on what its best source carried, so Chinese, comma, Latin still counts as a
        // change at the Latin letter.
        if (node->script == kNeutral)
            node->carried = best->source->carried;
    }
}

void PruneLatticePaths(Lattice& lattice, int groupCount)
{
    // Sources lie in lower groups or are the start node, whose score stays 0, so ascending order
    // finds their scores ready.
    for (int g = 0; g < groupCount; ++g)
        PruneLatticeGroup(lattice, g);
    PruneLatticeGroup(lattice, kEndGroup);
}

// Works from the end node back towards the start, using the scores PruneLatticePaths left. The
// pointers returned lead into the lattice and last only until it is cleared.
std::vector<std::vector<const LatticeNode*>> TraceReadings(Lattice& lattice)
{
    std::vector<std::vector<const LatticeNode*>> readings;
    LatticeNode* end = FindNode(lattice, kEndGroup, 0);
    if (!end)
        return readings;
    std::vector<std::unique_ptr<PathHypothesis>> open, finished;
    {
        auto h0 = std::make_unique<PathHypothesis>();
        h0->nodes.Insert(0, end);
        // The end's score is already that of the best complete path, so the first estimate is
        // exact.
        h0->estimate = end->score;
        open.push_back(std::move(h0));
    }
    while (!open.empty()) {
        size_t best = 0;
        for (size_t i = 1; i < open.size(); ++i)
            if (open[i]->estimate > open[best]->estimate)
                best = i;
        std::unique_ptr<PathHypothesis> b = std::move(open[best]);
        open.erase(open.begin() + std::ptrdiff_t(best));
        LatticeNode* x = *b->nodes.At(0);
        // Makes one longer hypothesis per kept edge. A node without edges makes none, so a path
        // through it disappears here.
        for (const LatticeEdge* e = x->inEdges; e; e = e->nextIn) {
            auto h = std::make_unique<PathHypothesis>();
            h->nodes.Assign(b->nodes);
            h->nodes.Insert(0, e->source);
            // The gain of x is added only now, when the node before it is known, since the change
            // cost depends on it. Adding the source's best score from the start makes the estimate
            // the best total this partial path can still reach over the kept edges.
            h->pathWeight = b->pathWeight + Gain(*e->source, *x);
            h->estimate = h->pathWeight + e->source->score;
            open.push_back(std::move(h));
        }
        // Runs from the back so that erasing an entry does not shift those still to be looked at.
        for (size_t i = open.size(); i-- > 0;) {
            if ((*open[i]->nodes.At(0))->group == kStartGroup) {
                finished.push_back(std::move(open[i]));
                open.erase(open.begin() + std::ptrdiff_t(i));
            }
        }
        std::stable_sort(open.begin(), open.end(),
                         [](const auto& a, const auto& c) { return ComparePathMean(a.get(), c.get()); });
        // Finished readings use up places: with two finished, three open ones are kept. One
        // expansion can finish several at once, hence the guard against going below 0.
        const size_t keep = finished.size() >= size_t(kOpenReadings) ? 0 : size_t(kOpenReadings) - finished.size();
        if (open.size() > keep)
            open.resize(keep);
        if (finished.size() >= size_t(kOpenReadings))
            break;
    }
    std::stable_sort(finished.begin(), finished.end(),
                     [](const auto& a, const auto& c) { return ComparePathMean(a.get(), c.get()); });
    for (const auto& h : finished) {
        std::vector<const LatticeNode*>& nodes = readings.emplace_back();
        for (const auto* n = h->nodes.head; n; n = n->next)
            if (n->value->group != kStartGroup && n->value->group != kEndGroup)
                nodes.push_back(n->value);
    }
    return readings;
}

void TraceBestPath(Lattice& lattice, OcrList<OcrString>& results)
{
    for (const std::vector<const LatticeNode*>& nodes : TraceReadings(lattice)) {
        OcrString text;
        for (const LatticeNode* node : nodes)
            text = OcrString::Concat(text, node->text);
        // Appends behind whatever the list already holds; it is not cleared first.
        results.Insert(results.count, text);
    }
}

void CollectPathText(OcrList<OcrString>& results)
{
    for (auto* r = results.head; r; r = r->next) {
        std::string bytes(r->value.Text(), size_t(r->value.Length()));
        // Bytewise removal cannot split a character, because the second byte of a GBK pair is
        // never as low as a space.
        bytes.erase(std::remove(bytes.begin(), bytes.end(), ' '), bytes.end());
        r->value = OcrString(bytes.c_str());
    }
}

void DecodeLattice(OcrList<OcrCandidateBox>& candidates, Lattice& lattice, OcrList<OcrString>& results)
{
    ScaleCandidateWeights(candidates);
    int groupCount = 0;
    // The result can be ignored: without candidates the lattice is empty and the group count 0, so
    // the pruning finds nothing and the trace, lacking an end node, gives no readings.
    BuildLattice(lattice, candidates, groupCount);
    PruneLatticePaths(lattice, groupCount);
    TraceBestPath(lattice, results);
    CollectPathText(results);
}

std::vector<std::string> DecodeReadings(const std::vector<OcrCandidateBox>& boxes)
{
    OcrList<OcrCandidateBox> candidates;
    for (const OcrCandidateBox& box : boxes)
        candidates.Insert(candidates.count, box);
    Lattice lattice;
    OcrList<OcrString> results;
    DecodeLattice(candidates, lattice, results);
    std::vector<std::string> readings;
    for (const auto* r = results.head; r; r = r->next)
        readings.emplace_back(r->value.Text(), size_t(r->value.Length()));
    // The lattice goes before the candidates, so no node outlives the box it points to.
    ClearLattice(lattice);
    results.Clear();
    candidates.Clear();
    return readings;
}

std::string DecodeCandidates(const std::vector<OcrCandidateBox>& boxes)
{
    std::vector<std::string> readings = DecodeReadings(boxes);
    return readings.empty() ? std::string() : std::move(readings.front());
}

std::vector<PathStep> DecodeBestPath(const std::vector<OcrCandidateBox>& boxes)
{
    OcrList<OcrCandidateBox> candidates;
    for (const OcrCandidateBox& box : boxes)
        candidates.Insert(candidates.count, box);
    // Sorting relinks the list's nodes; each box stays where it was made.
    std::unordered_map<const OcrCandidateBox*, size_t> index;
    // Taken before BuildLattice sorts the list, while its order is still that of the boxes given.
    // The map's size before each insertion is the next index: 0, 1, 2.
    for (const auto* c = candidates.head; c; c = c->next)
        index.emplace(&c->value, index.size());
    ScaleCandidateWeights(candidates);
    Lattice lattice;
    int groupCount = 0;
    BuildLattice(lattice, candidates, groupCount);
    PruneLatticePaths(lattice, groupCount);
    // Stops at the nodes instead of joined text, because a step needs the box behind each label;
    // placeholders therefore stay in as steps.
    const std::vector<std::vector<const LatticeNode*>> readings = TraceReadings(lattice);
    std::vector<PathStep> steps;
    if (!readings.empty())
        for (const LatticeNode* node : readings.front()) {
            const auto found = index.find(node->box);
            if (found != index.end())
                steps.push_back({found->second, std::string(node->text.Text(), size_t(node->text.Length()))});
        }
    // The steps hold their own strings and indices by now, while the readings' pointers become
    // invalid here.
    ClearLattice(lattice);
    candidates.Clear();
    return steps;
}
