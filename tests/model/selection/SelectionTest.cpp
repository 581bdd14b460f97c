// The selection: apply modes as a table, pruning of stale elements, the membership rule of
// the active context, context changes and the one-curve recognition.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/InstancePath.h"
#include "model/ModelChangeSet.h"
#include "model/Selection.h"
#include "model/support/SelectionModelFixture.h"

namespace model {
namespace {

using testing::Point;

/// Elements named by letters: A, B, C, D are live edges and a face of the root context,
/// E a root edge that each case erases after building the starting selection, X an edge
/// inside a group (not in the root context).
class SelectionTest : public ::testing::Test, protected testing::ModelFixture {
 protected:
  void SetUp() override {
    const std::vector<EntityId> square = Polygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    named['A'] = Element(square[0]);
    named['B'] = Element(square[1]);
    named['C'] = Element(square[2]);
    named['D'] = Element(FaceOver(square));
    named['E'] = Element(NewEdge(NewVertex({5, 0, 0}), NewVertex({6, 0, 0})));
    group = NewGroup();
    named['X'] =
        Element(NewEdge(NewVertex({0, 0, 0}, group.context), NewVertex({1, 0, 0}, group.context), group.context));
    Finish();
  }

  DrawingElement Element(EntityId id) {
    return *DrawingElement(weak(), id, state().RecordAt(id).Kind()).AsDrawingElement();
  }
  std::vector<DrawingElement> Elements(const std::string& letters) {
    std::vector<DrawingElement> result;
    for (char c : letters) result.push_back(named.at(c));
    return result;
  }
  std::string Letters(const Selection& selection) {
    std::string result;
    for (const DrawingElement& element : selection.Elements()) {
      char letter = '?';
      for (const auto& [c, e] : named) {
        if (e == element) letter = c;
      }
      result += letter;
    }
    return result;
  }
  InstancePath Root() { return *InstancePath::Root(model); }
  InstancePath InsideGroup() { return *InstancePath::Make(model, {Element(group.group)}); }
  void EraseE() { Erase(named['E'].Id()); }

  std::map<char, DrawingElement> named;
  GroupIds group;
};

TEST_F(SelectionTest, ApplyModes) {
  struct Case {
    const char* name;
    const char* start;  // selected before; E is erased afterwards
    const char* given;
    SelectionMode mode;
    const char* expected;  // the selection after, or after the refusal
    bool refused;
  };
  const Case cases[] = {
      {"replace", "AB", "C", SelectionMode::Replace, "C", false},
      {"replace with nothing clears", "ABE", "", SelectionMode::Replace, "", false},
      {"replace keeps each element once", "", "ABA", SelectionMode::Replace, "AB", false},
      {"add appends the new ones", "A", "BAC", SelectionMode::Add, "ABC", false},
      {"add nothing drops only stale elements", "AEB", "", SelectionMode::Add, "AB", false},
      {"remove", "ABC", "BD", SelectionMode::Remove, "AC", false},
      {"remove drops stale elements", "EAB", "A", SelectionMode::Remove, "B", false},
      {"toggle", "ACB", "AD", SelectionMode::Toggle, "CBD", false},
      {"toggle a repeated new element once", "A", "DD", SelectionMode::Toggle, "AD", false},
      {"toggle a repeated selected element off", "AB", "BB", SelectionMode::Toggle, "A", false},
      {"foreign element refuses everything", "AE", "BXC", SelectionMode::Add, "AE", true},
      {"erased element refuses", "A", "E", SelectionMode::Replace, "A", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelOperation op = Begin();
    Selection selection(Root());
    ASSERT_TRUE(selection.Apply(Elements(c.start), SelectionMode::Replace).has_value());
    EraseE();
    const auto result = selection.Apply(Elements(c.given), c.mode);
    EXPECT_EQ(result.has_value(), !c.refused);
    if (!result) {
      // The first refused element is named.
      const EntityId first = std::string(c.given).find('X') != std::string::npos ? named['X'].Id() : named['E'].Id();
      EXPECT_EQ(result.error(), ModelError(ModelError::kInvalidEntity,
                                           "selected element does not belong to the active context", {first}));
    }
    EXPECT_EQ(Letters(selection), c.expected);
    op.Abort();
  }
}

TEST_F(SelectionTest, AddRemoveToggleAndSelectOnly) {
  ModelOperation op = Begin();
  Selection selection(Root());
  EXPECT_EQ(selection.Add(named['A']), true);
  EXPECT_EQ(selection.Add(named['B']), true);
  EXPECT_EQ(selection.Add(named['A']), false);  // already selected, order kept
  EXPECT_EQ(Letters(selection), "AB");
  EXPECT_TRUE(selection.Contains(named['B']));

  EXPECT_EQ(selection.Toggle(named['C']), true);
  EXPECT_EQ(selection.Toggle(named['A']), false);
  EXPECT_EQ(Letters(selection), "BC");
  EXPECT_TRUE(selection.Remove(named['B']));
  EXPECT_FALSE(selection.Remove(named['B']));
  EXPECT_EQ(Letters(selection), "C");

  // A stale element is toggled off without any membership test.
  ASSERT_TRUE(selection.Add(named['E']).has_value());
  EraseE();
  EXPECT_TRUE(selection.Contains(named['E']));
  EXPECT_EQ(selection.Toggle(named['E']), false);
  EXPECT_EQ(Letters(selection), "C");

  // SelectOnly of an element outside the context changes nothing, stale ones included.
  op.Abort();
  op = Begin();
  ASSERT_TRUE(selection.Add(named['E']).has_value());
  EraseE();
  const auto refused = selection.SelectOnly(named['X']);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().entities, (std::vector<EntityId>{named['X'].Id()}));
  EXPECT_EQ(Letters(selection), "CE");
  ASSERT_TRUE(selection.SelectOnly(named['D']).has_value());
  EXPECT_EQ(Letters(selection), "D");

  // Add refuses a foreign element after pruning.
  ASSERT_TRUE(selection.Add(named['A']).has_value());
  const auto foreign = selection.Add(named['X']);
  ASSERT_FALSE(foreign.has_value());
  EXPECT_EQ(foreign.error().code, model::ModelErrorCode::kInvalidEntity);
  EXPECT_EQ(Letters(selection), "DA");

  // An element of another model is refused too; an invalid id is named by no id.
  testing::ModelFixture other;
  const DrawingElement elsewhere(other.weak(), other.NewEdge(other.NewVertex({0, 0, 0}), other.NewVertex({1, 0, 0})),
                                 EntityKind::Edge);
  EXPECT_FALSE(selection.Add(elsewhere).has_value());
  const auto invalid = selection.Add(DrawingElement(weak(), EntityId::Invalid(), EntityKind::Edge));
  ASSERT_FALSE(invalid.has_value());
  EXPECT_TRUE(invalid.error().entities.empty());
}

TEST_F(SelectionTest, PruneDropsWhatNoLongerBelongs) {
  ModelOperation op = Begin();
  Selection selection(Root());
  ASSERT_TRUE(selection.Apply(Elements("AEBC"), SelectionMode::Replace).has_value());
  EraseE();
  Erase(named['B'].Id());
  EXPECT_EQ(selection.Elements().size(), 4u);  // unpruned until asked
  selection.Prune();
  EXPECT_EQ(Letters(selection), "AC");
}

TEST_F(SelectionTest, ContextFromPaths) {
  // A path with a leaf gives its parent as context.
  const InstancePath leafPath = *InsideGroup().WithLeaf(named['X']);
  Selection inGroup(leafPath);
  EXPECT_EQ(inGroup.Add(named['X']), true);
  EXPECT_FALSE(inGroup.Add(named['A']).has_value());

  // Same context again keeps the elements; another one drops them; a leaf path is refused.
  ASSERT_TRUE(inGroup.SetContext(InsideGroup()).has_value());
  EXPECT_EQ(inGroup.Elements().size(), 1u);
  const auto leaf = inGroup.SetContext(*Root().WithLeaf(named['A']));
  ASSERT_FALSE(leaf.has_value());
  EXPECT_EQ(leaf.error(), ModelError(ModelError::kInvalidEntity, "selection context must be a valid leafless path"));
  EXPECT_EQ(inGroup.Elements().size(), 1u);
  EXPECT_TRUE(inGroup.Add(named['X']).has_value());  // context unchanged
  ASSERT_TRUE(inGroup.SetContext(Root()).has_value());
  EXPECT_TRUE(inGroup.Elements().empty());
  EXPECT_EQ(inGroup.Add(named['A']), true);

  // When the group goes away, the context becomes invalid: Add prunes everything and fails.
  ModelOperation op = Begin();
  const InstancePath groupPath = InsideGroup();
  Selection stale(groupPath);
  ASSERT_TRUE(stale.Add(named['X']).has_value());
  Erase(group.group);
  const auto refused = stale.Add(named['X']);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "selected element does not belong to the active context");
  EXPECT_TRUE(stale.Elements().empty());
  EXPECT_FALSE(stale.SetContext(groupPath).has_value());

  // A selection made from an invalid path with a leaf has no context at all.
  Selection none(leafPath);
  EXPECT_FALSE(none.Add(named['X']).has_value());
  EXPECT_FALSE(none.Add(named['A']).has_value());
  op.Abort();
  // Undoing the erase makes the stored path valid again, but `none` keeps no context.
  EXPECT_FALSE(none.Add(named['X']).has_value());
  EXPECT_EQ(stale.Add(named['X']), true);
}

TEST_F(SelectionTest, SelectedCurve) {
  ModelOperation op = Begin();
  const std::vector<EntityId> arc = Polygon({{0, 5, 0}, {1, 5, 0}, {2, 6, 0}, {3, 8, 0}});
  const EntityId curve = NewCurve({arc[0], arc[1], arc[2]});
  const std::vector<EntityId> circle = Polygon({{0, 9, 0}, {1, 9, 0}, {1, 10, 0}});
  const EntityId arcCurve = NewCurve(circle, true);
  const DrawingElement c1 = Element(arc[0]), c2 = Element(arc[1]), c3 = Element(arc[2]);
  const DrawingElement other = Element(arc[3]);

  struct Case {
    const char* name;
    std::vector<DrawingElement> selected;
    std::optional<EntityId> curve;
  };
  const Case cases[] = {
      {"nothing", {}, std::nullopt},
      {"all edges", {c1, c2, c3}, curve},
      {"all edges reversed", {c3, c2, c1}, curve},
      {"one edge missing", {c1, c2}, std::nullopt},
      {"one extra edge", {c1, c2, c3, other}, std::nullopt},
      {"same count, one stranger", {c1, c2, other}, std::nullopt},
      {"a face first", {named['D'], c2, c3}, std::nullopt},
      {"an edge without curve first", {other, c1, c2}, std::nullopt},
      {"arc curve", {Element(circle[2]), Element(circle[0]), Element(circle[1])}, arcCurve},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Selection selection(Root());
    ASSERT_TRUE(selection.Apply(c.selected, SelectionMode::Replace).has_value());
    const std::optional<Curve> found = selection.SelectedCurve();
    ASSERT_EQ(found.has_value(), c.curve.has_value());
    if (found) {
      EXPECT_EQ(found->Id(), *c.curve);
    }
  }

  // An erased edge of the curve spoils it.
  Selection selection(Root());
  ASSERT_TRUE(selection.Apply({c1, c2, c3}, SelectionMode::Replace).has_value());
  Erase(arc[1]);
  EXPECT_FALSE(selection.SelectedCurve().has_value());
}

TEST_F(SelectionTest, RevisionChangesExactlyWithTheElements) {
  Selection selection(Root());
  ModelOperation op = Begin();
  struct Step {
    const char* name;
    std::function<void()> run;
    const char* expected;
    bool changed;
  };
  const Step steps[] = {
      {"add", [&] { (void)selection.Add(named['A']); }, "A", true},
      {"add again", [&] { (void)selection.Add(named['A']); }, "A", false},
      {"refused add", [&] { (void)selection.Add(named['X']); }, "A", false},
      {"remove absent", [&] { selection.Remove(named['B']); }, "A", false},
      {"apply adding", [&] { (void)selection.Apply(Elements("BE"), SelectionMode::Add); }, "ABE", true},
      {"apply adding nothing new", [&] { (void)selection.Apply(Elements("AB"), SelectionMode::Add); }, "ABE", false},
      {"replace by the same", [&] { (void)selection.Apply(Elements("ABE"), SelectionMode::Replace); }, "ABE", false},
      {"prune with nothing stale", [&] { selection.Prune(); }, "ABE", false},
      {"erase E", [&] { EraseE(); }, "ABE", false},
      {"prune drops E", [&] { selection.Prune(); }, "AB", true},
      {"replace in another order", [&] { (void)selection.Apply(Elements("BA"), SelectionMode::Replace); }, "BA", true},
      {"toggle off", [&] { (void)selection.Toggle(named['B']); }, "A", true},
      {"select only the same", [&] { (void)selection.SelectOnly(named['A']); }, "A", false},
      {"select only another", [&] { (void)selection.SelectOnly(named['C']); }, "C", true},
      {"same context", [&] { (void)selection.SetContext(Root()); }, "C", false},
      {"clear", [&] { selection.Clear(); }, "", true},
      {"clear empty", [&] { selection.Clear(); }, "", false},
      {"other context while empty", [&] { (void)selection.SetContext(InsideGroup()); }, "", false},
      {"add inside", [&] { (void)selection.Add(named['X']); }, "X", true},
      {"back to the root", [&] { (void)selection.SetContext(Root()); }, "", true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const std::uint64_t before = selection.Revision();
    step.run();
    EXPECT_EQ(Letters(selection), step.expected);
    EXPECT_EQ(selection.Revision() != before, step.changed);
  }
  op.Abort();
}

// A selection put in the place of another, after as many changes, must not show a revision the
// other showed with different elements; a copy shows its original's.
TEST_F(SelectionTest, RevisionsAreNotRepeatedByAnotherSelection) {
  Selection first(Root());
  ASSERT_TRUE(first.Add(named['A']).has_value());
  const std::uint64_t seen = first.Revision();
  const Selection copy = first;
  EXPECT_EQ(copy.Revision(), seen);
  first = Selection(Root());
  EXPECT_NE(first.Revision(), seen);
  ASSERT_TRUE(first.Add(named['B']).has_value());
  EXPECT_NE(first.Revision(), seen);
}

// Add skips its pruning pass only while the model is as it was when every element last
// belonged: each of these edits between two additions must still drop the stale element.
TEST_F(SelectionTest, AddPrunesAfterEveryKindOfModelChange) {
  {
    SCOPED_TRACE("erase committed between additions");
    Selection selection(Root());
    ASSERT_TRUE(selection.Add(named['E']).has_value());
    ASSERT_TRUE(selection.Add(named['A']).has_value());
    ModelOperation op = Begin();
    EraseE();
    ASSERT_TRUE(op.Commit().has_value());
    ASSERT_TRUE(selection.Add(named['B']).has_value());
    EXPECT_EQ(Letters(selection), "AB");
    ASSERT_TRUE(model.Undo().has_value());  // E lives again, but stays unselected
    ASSERT_TRUE(selection.Add(named['C']).has_value());
    EXPECT_EQ(Letters(selection), "ABC");
  }
  {
    SCOPED_TRACE("redo of a creation undone");
    ModelOperation op = Begin();
    const DrawingElement made = Element(NewEdge(NewVertex({7, 0, 0}), NewVertex({8, 0, 0})));
    ASSERT_TRUE(op.Commit().has_value());
    Selection selection(Root());
    ASSERT_TRUE(selection.Add(made).has_value());
    ASSERT_TRUE(model.Undo().has_value());
    ASSERT_TRUE(selection.Add(named['A']).has_value());
    EXPECT_EQ(Letters(selection), "A");
    EXPECT_FALSE(selection.Contains(made));
    ASSERT_TRUE(model.Redo().has_value());
  }
  {
    SCOPED_TRACE("abort of the operation that made the element");
    ModelOperation op = Begin();
    const DrawingElement made = Element(NewEdge(NewVertex({9, 0, 0}), NewVertex({9, 1, 0})));
    Selection selection(Root());
    ASSERT_TRUE(selection.Add(made).has_value());
    op.Abort();
    ASSERT_TRUE(selection.Add(named['A']).has_value());
    EXPECT_EQ(Letters(selection), "A");
  }
  {
    SCOPED_TRACE("erase inside a writer that is still open");
    ModelOperation op = Begin();
    Selection selection(Root());
    ASSERT_TRUE(selection.Add(named['B']).has_value());
    detail::MutationWriter w(state());
    w.DeleteEntity(named['B'].Id());
    ASSERT_TRUE(selection.Add(named['A']).has_value());
    EXPECT_EQ(Letters(selection), "A");
    w.Commit();
    op.Abort();
  }
  {
    SCOPED_TRACE("the context's group erased");
    ModelOperation op = Begin();
    Selection selection(InsideGroup());
    ASSERT_TRUE(selection.Add(named['X']).has_value());
    Erase(group.group);
    EXPECT_FALSE(selection.Add(named['X']).has_value());
    EXPECT_TRUE(selection.Elements().empty());
    op.Abort();
  }
}

// The fact the selection keeps, that every element lies in the context, is read only while
// neither the selection nor the model has changed since it was known; each of these edits
// makes it stale, and the answer is walked again.
TEST_F(SelectionTest, AllInContextGoesStaleWithEveryKindOfModelChange) {
  {
    SCOPED_TRACE("erase committed");
    Selection selection(Root());
    ASSERT_TRUE(selection.Apply(Elements("EA"), SelectionMode::Replace).has_value());
    EXPECT_TRUE(selection.AllInContext());
    ModelOperation op = Begin();
    EraseE();
    ASSERT_TRUE(op.Commit().has_value());
    EXPECT_FALSE(selection.AllInContext());
    ASSERT_TRUE(model.Undo().has_value());
    EXPECT_TRUE(selection.AllInContext());
    ASSERT_TRUE(model.Redo().has_value());
    EXPECT_FALSE(selection.AllInContext());
    selection.Prune();
    EXPECT_TRUE(selection.AllInContext());
    EXPECT_EQ(Letters(selection), "A");
    ASSERT_TRUE(model.Undo().has_value());
  }
  {
    SCOPED_TRACE("undo of a creation after the selection changed");
    ModelOperation op = Begin();
    const DrawingElement made = Element(NewEdge(NewVertex({7, 0, 0}), NewVertex({8, 0, 0})));
    ASSERT_TRUE(op.Commit().has_value());
    Selection selection(Root());
    ASSERT_TRUE(selection.Apply(Elements("AB"), SelectionMode::Replace).has_value());
    ASSERT_TRUE(selection.Add(made).has_value());
    EXPECT_TRUE(selection.Remove(named['B']));
    EXPECT_TRUE(selection.AllInContext());
    ASSERT_TRUE(model.Undo().has_value());
    EXPECT_FALSE(selection.AllInContext());
    const Selection copy = selection;
    EXPECT_FALSE(copy.AllInContext());
    selection.Prune();
    EXPECT_TRUE(selection.AllInContext());
    EXPECT_EQ(Letters(selection), "A");
  }
  {
    SCOPED_TRACE("erase inside a writer that is still open");
    Selection selection(Root());
    ASSERT_TRUE(selection.Apply(Elements("AB"), SelectionMode::Replace).has_value());
    ModelOperation op = Begin();
    detail::MutationWriter w(state());
    w.DeleteEntity(named['B'].Id());
    EXPECT_FALSE(selection.AllInContext());
    w.Commit();
    op.Abort();
    EXPECT_TRUE(selection.AllInContext());
  }
  {
    SCOPED_TRACE("the context's group erased");
    Selection selection(InsideGroup());
    ASSERT_TRUE(selection.Add(named['X']).has_value());
    EXPECT_TRUE(selection.AllInContext());
    ModelOperation op = Begin();
    Erase(group.group);
    ASSERT_TRUE(op.Commit().has_value());
    EXPECT_FALSE(selection.AllInContext());
    ASSERT_TRUE(model.Undo().has_value());
  }
}

// A copy shares the elements with its original; whichever changes afterwards, the other stays
// as it was.
TEST_F(SelectionTest, ACopyStaysAsItWasWhenEitherChanges) {
  const std::vector<std::pair<std::string, std::function<void(Selection&)>>> changes = {
      {"add", [&](Selection& s) { ASSERT_EQ(s.Add(named['C']), true); }},
      {"remove", [&](Selection& s) { ASSERT_TRUE(s.Remove(named['A'])); }},
      {"toggle", [&](Selection& s) { ASSERT_EQ(s.Toggle(named['B']), false); }},
      {"select only", [&](Selection& s) { ASSERT_TRUE(s.SelectOnly(named['D']).has_value()); }},
      {"apply", [&](Selection& s) { ASSERT_TRUE(s.Apply(Elements("CD"), SelectionMode::Add).has_value()); }},
      {"clear", [&](Selection& s) { s.Clear(); }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    for (const bool changeTheCopy : {false, true}) {
      Selection original(Root());
      ASSERT_TRUE(original.Apply(Elements("AB"), SelectionMode::Replace).has_value());
      Selection copy = original;
      Selection& changed = changeTheCopy ? copy : original;
      const Selection& kept = changeTheCopy ? original : copy;
      change(changed);
      EXPECT_EQ(Letters(kept), "AB");
      EXPECT_TRUE(kept.Contains(named['A']));
      EXPECT_TRUE(kept.Contains(named['B']));
      EXPECT_FALSE(kept.Contains(named['C']));
      EXPECT_NE(Letters(changed), "AB");
    }
  }
  {
    SCOPED_TRACE("prune");
    Selection original(Root());
    ASSERT_TRUE(original.Apply(Elements("EA"), SelectionMode::Replace).has_value());
    const Selection copy = original;
    ModelOperation op = Begin();
    EraseE();
    ASSERT_TRUE(op.Commit().has_value());
    original.Prune();
    EXPECT_EQ(Letters(original), "A");
    EXPECT_EQ(copy.Elements().size(), 2u);
    EXPECT_TRUE(copy.Contains(named['E']));
    ASSERT_TRUE(model.Undo().has_value());
  }
}

// A change to a selection that copies shared with it reuses the block a copy held last time
// only once no copy holds it: every copy still held keeps the elements and the membership it
// had when taken, whichever copies were let go in between.
TEST_F(SelectionTest, HeldCopiesStayAsTheyWereWhileChangesReuseReleasedOnes) {
  const std::vector<std::function<void(Selection&)>> steps = {
      [&](Selection& s) { ASSERT_EQ(s.Toggle(named['A']), false); },
      [&](Selection& s) { ASSERT_EQ(s.Add(named['C']), true); },
      [&](Selection& s) { ASSERT_EQ(s.Toggle(named['A']), true); },
      [&](Selection& s) { ASSERT_TRUE(s.Remove(named['B'])); },
      [&](Selection& s) { ASSERT_EQ(s.Add(named['D']), true); },
      [&](Selection& s) { ASSERT_EQ(s.Toggle(named['B']), true); },
      [&](Selection& s) { ASSERT_TRUE(s.Remove(named['C'])); },
      [&](Selection& s) { ASSERT_EQ(s.Toggle(named['D']), false); },
  };
  // Which copies stay held: every one, none, or each kept for two steps.
  for (const std::size_t keptFor : {std::size_t{1000}, std::size_t{0}, std::size_t{2}}) {
    SCOPED_TRACE(keptFor);
    Selection selection(Root());
    ASSERT_TRUE(selection.Apply(Elements("AB"), SelectionMode::Replace).has_value());
    struct Held {
      std::size_t step;
      Selection copy;
      std::string letters;
    };
    std::vector<Held> held;
    for (std::size_t round = 0; round < 3; ++round) {
      for (std::size_t i = 0; i < steps.size(); ++i) {
        const std::size_t step = round * steps.size() + i;
        held.push_back({step, selection, Letters(selection)});
        std::erase_if(held, [&](const Held& h) { return h.step + keptFor < step; });
        steps[i](selection);
        for (const Held& h : held) {
          EXPECT_EQ(Letters(h.copy), h.letters) << "copy of step " << h.step << " after step " << step;
          for (const char c : std::string("ABCD")) {
            EXPECT_EQ(h.copy.Contains(named[c]), h.letters.find(c) != std::string::npos)
                << c << " in the copy of step " << h.step << " after step " << step;
          }
        }
        for (const char c : std::string("ABCD")) {
          EXPECT_EQ(selection.Contains(named[c]), Letters(selection).find(c) != std::string::npos);
        }
      }
      EXPECT_EQ(Letters(selection), "AB");
    }
  }
}

/// The counts a walk of the elements gives, by kind index.
std::vector<std::uint64_t> WalkedKinds(const Selection& selection) {
  std::vector<std::uint64_t> counts(16, 0);
  for (const DrawingElement& element : selection.Elements()) ++counts.at(ToIndex(element.Kind()));
  return counts;
}

std::vector<std::uint64_t> KeptKinds(const Selection& selection) {
  std::vector<std::uint64_t> counts;
  for (std::uint32_t kind = 0; kind < 16; ++kind) counts.push_back(selection.CountOf(static_cast<EntityKind>(kind)));
  return counts;
}

// The kind counts the selection keeps equal a walk of its elements after every kind of change,
// in the selection changed and in a copy left as it was, stale elements included.
TEST_F(SelectionTest, KindCountsEqualAWalkAfterEveryChange) {
  Selection selection(Root());
  const auto check = [&](const char* step, const Selection& s) {
    SCOPED_TRACE(step);
    EXPECT_EQ(KeptKinds(s), WalkedKinds(s)) << Letters(s);
  };
  ASSERT_TRUE(selection.Apply(Elements("ABDE"), SelectionMode::Replace).has_value());
  check("replace", selection);
  EXPECT_EQ(selection.CountOf(EntityKind::Edge), 3u);
  EXPECT_EQ(selection.CountOf(EntityKind::Face), 1u);
  const Selection before = selection;
  ASSERT_TRUE(selection.Remove(named['D']));
  check("remove", selection);
  check("copy before the removal", before);
  EXPECT_EQ(selection.CountOf(EntityKind::Face), 0u);
  // A handle of the same entity under another kind removes the edge, and the edge's count drops.
  ASSERT_TRUE(selection.Remove(DrawingElement(weak(), named['A'].Id(), EntityKind::Face)));
  check("remove under another kind", selection);
  EXPECT_EQ(selection.Toggle(named['D']), true);
  check("toggle on", selection);
  EXPECT_EQ(selection.Toggle(named['B']), false);
  check("toggle off", selection);
  ASSERT_TRUE(selection.Apply(Elements("ABC"), SelectionMode::Toggle).has_value());
  check("apply toggle", selection);
  ASSERT_TRUE(selection.Apply(Elements("AD"), SelectionMode::Remove).has_value());
  check("apply remove", selection);
  ASSERT_TRUE(selection.Apply(Elements("DA"), SelectionMode::Add).has_value());
  check("apply add", selection);
  {
    // Erased and then undone: the stale element counts until a prune drops it.
    ASSERT_TRUE(selection.Remove(named['C']));
    ModelOperation op = Begin();
    EraseE();
    ASSERT_TRUE(op.Commit().has_value());
    check("after the erase", selection);
    ASSERT_EQ(selection.Add(named['C']), true);  // prunes E first
    check("add after the erase", selection);
    EXPECT_FALSE(selection.Contains(named['E']));
    ASSERT_TRUE(model.Undo().has_value());
    ASSERT_EQ(selection.Add(named['E']), true);
    check("add after the undo", selection);
    ASSERT_TRUE(model.Redo().has_value());
    selection.Prune();
    check("prune after the redo", selection);
  }
  ASSERT_TRUE(selection.SelectOnly(named['D']).has_value());
  check("select only", selection);
  selection.Clear();
  check("clear", selection);
  ASSERT_TRUE(selection.Apply(Elements("ABC"), SelectionMode::Replace).has_value());
  ASSERT_TRUE(selection.SetContext(InsideGroup()).has_value());
  check("another context", selection);
  ASSERT_EQ(selection.Add(named['X']), true);
  check("add in the group", selection);
  EXPECT_EQ(selection.CountOf(EntityKind::Edge), 1u);
}

// Removals in a scattered order, from a selection shared with a copy and from one that is
// not, keep membership exact for every element.
TEST_F(SelectionTest, RemovalsInAnyOrderKeepMembershipExact) {
  ModelOperation op = Begin();
  std::vector<DrawingElement> made;
  for (int i = 0; i < 3'000; ++i) {
    made.push_back(Element(NewEdge(NewVertex({double(i), 30, 0}), NewVertex({double(i), 31, 0}))));
  }
  ASSERT_TRUE(op.Commit().has_value());
  Selection selection(Root());
  ASSERT_TRUE(selection.Apply(made, SelectionMode::Replace).has_value());
  std::vector<bool> selected(made.size(), true);
  std::size_t count = made.size();
  for (std::size_t step = 0; step < made.size(); ++step) {
    const std::size_t i = (step * 1'237) % made.size();  // every index once, scattered
    std::optional<Selection> copy;
    if (step % 2 == 0) copy = selection;  // half the removals from a shared selection
    if (step % 3 == 0) {
      ASSERT_TRUE(selection.Remove(made[i]));
      selected[i] = false;
      --count;
    }
    if (step % 100 == 0) {
      ASSERT_EQ(copy->Elements().size(), count + (step % 3 == 0 ? 1 : 0));
      for (std::size_t j = 0; j < made.size(); ++j) ASSERT_EQ(selection.Contains(made[j]), selected[j]) << j;
    }
  }
  ASSERT_EQ(selection.Elements().size(), count);
  for (std::size_t j = 0; j < made.size(); ++j) ASSERT_EQ(selection.Contains(made[j]), selected[j]) << j;
  for (std::size_t j = 0; j < made.size(); ++j) {
    if (!selected[j]) ASSERT_EQ(selection.Add(made[j]), true);
  }
  for (const DrawingElement& element : made) ASSERT_TRUE(selection.Contains(element));
}

// Many elements added one by one keep their order; membership is by handle, so the same id
// of another model is not selected.
TEST_F(SelectionTest, ManyAdditionsKeepOrderAndMembership) {
  ModelOperation op = Begin();
  std::vector<DrawingElement> made;
  for (int i = 0; i < 2'000; ++i) {
    made.push_back(Element(NewEdge(NewVertex({double(i), 20, 0}), NewVertex({double(i), 21, 0}))));
  }
  ASSERT_TRUE(op.Commit().has_value());
  Selection selection(Root());
  for (std::size_t i = made.size(); i-- > 0;) ASSERT_EQ(selection.Add(made[i]), true);
  for (std::size_t i = 0; i < made.size(); i += 2) ASSERT_EQ(selection.Add(made[i]), false);
  ASSERT_EQ(selection.Elements().size(), made.size());
  for (std::size_t i = 0; i < made.size(); ++i) {
    EXPECT_EQ(selection.Elements()[i], made[made.size() - 1 - i]);
    EXPECT_TRUE(selection.Contains(made[i]));
  }
  testing::ModelFixture other;
  EXPECT_FALSE(selection.Contains(DrawingElement(other.weak(), made[0].Id(), EntityKind::Edge)));
  EXPECT_FALSE(selection.Remove(DrawingElement(other.weak(), made[0].Id(), EntityKind::Edge)));
  EXPECT_TRUE(selection.Remove(made[0]));
  EXPECT_FALSE(selection.Contains(made[0]));
  EXPECT_EQ(selection.Add(made[0]), true);
  EXPECT_EQ(selection.Elements().back(), made[0]);
}

// Pruning by a change set looks only at the selected elements the change touched; after each
// of these edits it must leave what a full prune leaves.
TEST_F(SelectionTest, PruneByChangesEqualsAFullPrune) {
  const auto committed = [&](const std::function<void()>& write) {
    ModelOperation op = Begin();
    write();
    auto changes = op.Commit();
    EXPECT_TRUE(changes.has_value());
    return std::move(*changes);
  };
  const auto select = [&](Selection& selection, const char* letters) {
    EXPECT_TRUE(selection.Apply(Elements(letters), SelectionMode::Replace).has_value());
  };
  const auto edgeBeside = [&] { (void)NewEdge(NewVertex({20, 0, 0}), NewVertex({21, 0, 0})); };
  struct Case {
    const char* name;
    bool inGroup;
    /// Selects, edits and gives the change set for the prune.
    std::function<ModelChangeSet(Selection&)> run;
    const char* expected;
    /// Undos that take the model back to where the case started.
    int undos;
  };
  const Case cases[] = {
      {"a selected element erased", false,
       [&](Selection& selection) {
         select(selection, "ABE");
         return committed([&] { EraseE(); });
       },
       "AB", 1},
      {"an edit beside the selection", false,
       [&](Selection& selection) {
         select(selection, "ABE");
         return committed(edgeBeside);
       },
       "ABE", 1},
      {"an erase in an earlier change than the one given", false,
       [&](Selection& selection) {
         select(selection, "ABE");
         (void)committed([&] { EraseE(); });
         return committed(edgeBeside);
       },
       "AB", 2},
      {"a selected element's creation undone", false,
       [&](Selection& selection) {
         (void)committed([&] { named['N'] = Element(NewEdge(NewVertex({30, 0, 0}), NewVertex({31, 0, 0}))); });
         select(selection, "AN");
         auto undone = model.Undo();
         EXPECT_TRUE(undone.has_value());
         return std::move(*undone);
       },
       "A", 0},
      {"the context's group erased", true,
       [&](Selection& selection) {
         select(selection, "X");
         return committed([&] { Erase(group.group); });
       },
       "", 1},
      {"the context's group given another definition", true,
       [&](Selection& selection) {
         select(selection, "X");
         return committed([&] {
           const GroupIds other = NewGroup();
           detail::MutationWriter w(state());
           auto& container = w.Modify(group.group).As<detail::ContainerData>();
           container.definition = other.definition;
           w.Commit();
         });
       },
       "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Selection selection(c.inGroup ? InsideGroup() : Root());
    const ModelChangeSet changes = c.run(selection);
    Selection full = selection;
    full.Prune();
    selection.Prune(&changes);
    EXPECT_EQ(Letters(selection), Letters(full));
    EXPECT_EQ(Letters(selection), c.expected);
    EXPECT_TRUE(selection.AllInContext());
    for (int k = 0; k < c.undos; ++k) ASSERT_TRUE(model.Undo().has_value());
  }
}

}  // namespace
}  // namespace model
