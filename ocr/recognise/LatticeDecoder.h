#pragma once
// Lattice decoding of one text line, the second half of recognition.
// Takes: the line's candidate boxes (CharacterCandidates.h), each with its
// readings weighted 1 - distance. Gives: the decoded path, the best reading's
// boxes from left to right with what each is read as, or the line's best
// readings as text (GBK, best first, without spaces).
//
// The candidates' alternatives become nodes grouped by the right edge of
// their box; every node links to all nodes of the group that ends just
// before its box begins; each group keeps its ten best incoming links under
// their score; a backward search from the end keeps at most five open
// readings and returns the finished ones, best first.
// A reading scores every column of the line once: each node its weight
// times the columns it adds (from the right edge before its box to its
// own). Every reading spans the same columns, so the sum is a mean over the
// line's width. A mean over characters would let a character that falls
// into sure strokes (a light character read as a run of marks and bars)
// win by their number. Each character and each change of script costs a
// little more (kCharacterCost, kScriptChangeCost).
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "ocr/OcrPage.h"
#include "ocr/frontend/OcrList.h"
#include "ocr/frontend/OcrString.h"

struct LatticeNode;

struct LatticeEdge {
    double score = 0.0;  // sum of span x weight reaching the target through this edge
    int32_t targetGroup = 0;
    int32_t targetIndex = 0;
    LatticeNode* source = nullptr;
    LatticeEdge* nextIn = nullptr;  // next incoming edge of the same target
};

struct LatticeNode {
    LatticeEdge* inEdges = nullptr;
    LatticeNode* next = nullptr;
    int32_t group = 0;  // right-edge group; -1 start, -2 end
    int32_t index = 0;  // position within the group
    OcrString text;     // label, " " placeholder, "<s>", "</s>"
    double weight = 0.0;
    double score = 0.0;  // best sum of span x weight from the start to here
    int32_t pathLength = 0;
    int32_t span = 1;  // columns it adds after its predecessor group's right edge
    int32_t predecessor = 0;  // group whose nodes precede this one (-1 start)
    const OcrCandidateBox* box = nullptr;  // the candidate it reads; null for start and end
    int32_t script = 0;        // 0 digits, marks and placeholders; 1 Chinese; 2 Latin letters
    // The script of the last node not of 0 on its best path up to here: what
    // a node after it changes from (marks between leave the change a change).
    int32_t carried = 0;
    double cost = 0.0;         // taken off span x weight on every path; 0 for start and end
    double changeCost = 0.0;   // taken off too after a node of the other script
};

// The node list; nodes and their edges are owned by the lattice's arena.
struct Lattice {
    Lattice() = default;
    Lattice(const Lattice&) = delete;
    Lattice& operator=(const Lattice&) = delete;
    ~Lattice();

    LatticeNode* head = nullptr;
    LatticeNode* tail = nullptr;
    std::deque<LatticeNode> arena;  // stable addresses
    std::deque<LatticeEdge> edges;  // unlinked ones stay until ClearLattice
};

// A partial reading: its nodes (earliest first, the last the end node), the
// sum of span x weight of the nodes after its first, and that plus the first node's score.
struct PathHypothesis {
    OcrList<LatticeNode*> nodes;
    double pathWeight = 0.0;
    double estimate = 0.0;
};

// Runs ScaleCandidateWeights, BuildLattice, PruneLatticePaths, TraceBestPath
// and CollectPathText. The caller owns and clears all three.
void DecodeLattice(OcrList<OcrCandidateBox>& candidates, Lattice& lattice, OcrList<OcrString>& results);

// Every reading DecodeLattice gives for the boxes, in its order (GBK).
std::vector<std::string> DecodeReadings(const std::vector<OcrCandidateBox>& boxes);
// The first of them; empty when there is none.
std::string DecodeCandidates(const std::vector<OcrCandidateBox>& boxes);

// One step of the best reading: the candidate (its index in the boxes
// given) and what it is read as (a label, or the placeholder " ").
struct PathStep {
    size_t box = 0;
    std::string text;
};
// The best reading's steps from left to right; empty when there is none.
std::vector<PathStep> DecodeBestPath(const std::vector<OcrCandidateBox>& boxes);

// Every alternative's weight x 10.
void ScaleCandidateWeights(OcrList<OcrCandidateBox>& candidates);
// Sorts the candidates by right edge and builds nodes and edges; false,
// nothing built, without candidates.
bool BuildLattice(Lattice& lattice, OcrList<OcrCandidateBox>& candidates, int& groupCount);
// Appends a node (pathLength 1 for groups >= 0, else 0; score 0; no edges).
void AddLatticeNode(Lattice& lattice, int group, int index, const OcrString& text, double weight, int predecessor);
// Puts an edge at the front of the target's incoming list; nothing unless
// both (group, index) nodes exist.
void AddLatticeEdge(Lattice& lattice, int sourceGroup, int sourceIndex, int targetGroup, int targetIndex);
// Groups 0 .. groupCount - 1 in order, then the end node's group -2.
void PruneLatticePaths(Lattice& lattice, int groupCount);
// Scores the group's incoming edges, keeps its ten best (for the group as a
// whole), and sets each node's score and path length from its best edge;
// a node left without edges scores kPrunedNodeScore.
void PruneLatticeGroup(Lattice& lattice, int group);
// Up to five (more when several finish together) readings, best first.
void TraceBestPath(Lattice& lattice, OcrList<OcrString>& results);
// The same readings as their character nodes, start and end left out.
std::vector<std::vector<const LatticeNode*>> TraceReadings(Lattice& lattice);
// Removes every space byte from each result.
void CollectPathText(OcrList<OcrString>& results);
// Destroys every node with its edges and empties the list.
void ClearLattice(Lattice& lattice);

// Right edge of a <= right edge of b.
bool CompareRightEdge(const OcrCandidateBox& a, const OcrCandidateBox& b);
// Higher score first.
bool CompareEdgeScore(const LatticeEdge* a, const LatticeEdge* b);
// Higher estimate first (every finished reading spans the same columns).
bool ComparePathMean(const PathHypothesis* a, const PathHypothesis* b);

// The incoming edges a group keeps, and the score of a node that lost all.
inline constexpr int kEdgesPerGroup = 10;
inline constexpr double kPrunedNodeScore = -8.98846567431158e307;
// Readings the search keeps open, and the candidates' weight scale.
inline constexpr int kOpenReadings = 5;
inline constexpr double kWeightScale = 10.0;
// What reading a character costs, as weight over the line's height: a
// reading in more characters must earn each, so that a wide character's
// separate strokes, each read as a narrow mark or bar, do not outweigh the
// whole read a little less surely.
inline constexpr double kCharacterCost = 0.03;
// And what a change between Chinese and Latin letters costs (digits and
// marks stand beside either): a Chinese character's pieces read as letters
// among Chinese change twice.
inline constexpr double kScriptChangeCost = 0.09;
