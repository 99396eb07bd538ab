// The canonical band form of DesktopRegion (see its header).

#include "webrtc/DesktopRegion.h"

#include <algorithm>

namespace webrtc {

// Stores an area as horizontal bands in one canonical form, so two regions cover the same pixels
// exactly when their rows match one by one. Rows run top to bottom without overlap, and the spans
// in a row are sorted and neither overlap nor touch. Adding a rectangle splits rows at its edges
// and widens the parts it meets; clipping shrinks rows and spans in place. Both end in MergeRows,
// which restores the form, so any new code that edits rows must do so too.
bool DesktopRegion::Equals(const DesktopRegion& other) const {
  if (rows_.size() != other.rows_.size())
    return false;
  for (size_t i = 0; i < rows_.size(); ++i) {
    const Row& a = rows_[i];
    const Row& b = other.rows_[i];
    if (a.top != b.top || a.bottom != b.bottom || a.spans != b.spans)
      return false;
  }
  return true;
}

void DesktopRegion::SetRect(const DesktopRect& rect) {
  Clear();
  AddRect(rect);
}

// Adding [3,9) to [0,4) and [8,12) swallows both and leaves [0,12). The search skips only spans
// that end before the new left edge, so one that ends exactly there is joined.
void DesktopRegion::AddSpan(std::vector<Span>* spans, Span span) {
  // Spans stay sorted; one that overlaps or touches the new span joins it.
  auto first = std::lower_bound(spans->begin(), spans->end(), span.left,
                                [](const Span& s, int32_t left) { return s.right < left; });
  auto last = first;
  while (last != spans->end() && last->left <= span.right) {
    span.left = std::min(span.left, last->left);
    span.right = std::max(span.right, last->right);
    ++last;
  }
  first = spans->erase(first, last);
  spans->insert(first, span);
}

// Expects rows already sorted, as it only looks at the last row kept. Rows that are empty or
// turned inside out are dropped here, so callers may leave them behind.
void DesktopRegion::MergeRows() {
  std::vector<Row> merged;
  merged.reserve(rows_.size());
  for (Row& row : rows_) {
    if (row.spans.empty() || row.top >= row.bottom)
      continue;
    if (!merged.empty() && merged.back().bottom == row.top && merged.back().spans == row.spans) {
      merged.back().bottom = row.bottom;
      continue;
    }
    merged.push_back(std::move(row));
  }
  rows_.swap(merged);
}

// Adding (5,5,15,15) to (0,0,10,10) cuts the row at 5, keeps 0-5 as it was, widens 5-10 to span
// 0-15, and the tail step adds 10-15 with span 5-15.
void DesktopRegion::AddRect(const DesktopRect& rect) {
  if (rect.is_empty())
    return;
  const int32_t top = rect.top();
  const int32_t bottom = rect.bottom();
  const Span span{rect.left(), rect.right()};
  std::vector<Row> out;
  out.reserve(rows_.size() + 3);
  int32_t cursor = top;  // the first row of the rectangle not yet covered in `out`
  for (Row& row : rows_) {
    if (row.bottom <= top) {
      out.push_back(std::move(row));
      continue;
    }
    if (row.top >= bottom) {
      // Only the first row below the rectangle triggers this; moving `cursor` to `bottom` stops
      // later rows and the tail step from adding the strip again.
      if (cursor < bottom) {
        out.push_back(Row{cursor, bottom, {span}});
        cursor = bottom;
      }
      out.push_back(std::move(row));
      continue;
    }
    // The row meets the rectangle: keep its parts above and below apart.
    if (row.top < top) {
      out.push_back(Row{row.top, top, row.spans});
      row.top = top;
    }
    // The part below must copy the spans before AddSpan widens them, or the rectangle would leak
    // past its bottom edge.
    Row below{bottom, row.bottom, {}};
    const bool hasBelow = row.bottom > bottom;
    if (hasBelow) {
      below.spans = row.spans;
      row.bottom = bottom;
    }
    // Fills a gap between existing rows with a strip that holds the rectangle alone.
    if (cursor < row.top)
      out.push_back(Row{cursor, row.top, {span}});
    AddSpan(&row.spans, span);
    cursor = row.bottom;
    out.push_back(std::move(row));
    if (hasBelow)
      out.push_back(std::move(below));
  }
  if (cursor < bottom)
    out.push_back(Row{cursor, bottom, {span}});
  rows_.swap(out);
  MergeRows();
}

// Rects() returns its own list, so adding a region to itself does not disturb the loop.
void DesktopRegion::AddRegion(const DesktopRegion& region) {
  for (const DesktopRect& rect : region.Rects())
    AddRect(rect);
}

// Rows outside the rectangle end up with top >= bottom and are left for MergeRows to drop.
// Clipping can also make neighbouring rows equal, which the same call joins.
void DesktopRegion::IntersectWith(const DesktopRect& rect) {
  for (Row& row : rows_) {
    row.top = std::max(row.top, rect.top());
    row.bottom = std::min(row.bottom, rect.bottom());
    std::vector<Span> kept;
    for (Span s : row.spans) {
      s.left = std::max(s.left, rect.left());
      s.right = std::min(s.right, rect.right());
      if (s.left < s.right)
        kept.push_back(s);
    }
    row.spans.swap(kept);
  }
  MergeRows();
}

std::vector<DesktopRect> DesktopRegion::Rects() const {
  std::vector<DesktopRect> rects;
  for (const Row& row : rows_) {
    for (const Span& s : row.spans)
      rects.push_back(DesktopRect::MakeLTRB(s.left, row.top, s.right, row.bottom));
  }
  return rects;
}

long long DesktopRegion::Area() const {
  long long area = 0;
  for (const Row& row : rows_) {
    for (const Span& s : row.spans)
      area += static_cast<long long>(s.right - s.left) * (row.bottom - row.top);
  }
  return area;
}

// Walks a copy of the rectangles, so later changes to the region do not affect a running iterator.
DesktopRegion::Iterator::Iterator(const DesktopRegion& region) : rects_(region.Rects()) {}

}  // namespace webrtc
