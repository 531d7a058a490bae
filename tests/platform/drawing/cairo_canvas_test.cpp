/*
 * Checks the Cairo-backed canvas pixel by pixel. New canvases are white, and shapes use a pen
 * outline and a brush fill with right and bottom exclusive and no antialiasing. Lines leave out
 * their last pixel, and coordinates at the int limits still draw just the visible part. Rectangle
 * and even-odd polygon clips bound shapes, fills and text until they are removed or replaced. Text
 * is measured in the bold 7-point graph font and must ink only its extent cell, upright or turned
 * 90 degrees. A last test checks that the recording canvas keeps each draw call together with the
 * pen, font, background and clip in force at that moment.
 */
#include "platform/drawing/cairo_canvas.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <vector>

#include "tests/support/recording_canvas.h"

namespace plat {
namespace {

constexpr Color kWhite{255, 255, 255};
constexpr Color kBlack{0, 0, 0};
constexpr Color kRed{255, 0, 0};
constexpr Color kBlue{0, 0, 255};

// The smallest rectangle holding every pixel that differs from white.
struct InkBox {
  int count = 0;
  // The box starts inverted, with left and top at INT_MAX and right and bottom at INT_MIN, so the
  // first ink pixel sets all four sides; with no ink only count means anything.
  Rect box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
};

// Right and bottom take x + 1 and y + 1, so the box is half-open like Rect: one ink pixel at (3,
// 4) gives {3, 4, 4, 5}.
InkBox FindInk(const CairoCanvas& canvas) {
  InkBox ink;
  for (int y = 0; y < canvas.Height(); ++y) {
    for (int x = 0; x < canvas.Width(); ++x) {
      if (canvas.PixelAt(x, y) == kWhite) continue;
      ++ink.count;
      ink.box.left = std::min(ink.box.left, x);
      ink.box.top = std::min(ink.box.top, y);
      ink.box.right = std::max(ink.box.right, x + 1);
      ink.box.bottom = std::max(ink.box.bottom, y + 1);
    }
  }
  return ink;
}

// Half-open, matching Rect: the right and bottom edges are outside.
bool Inside(const Rect& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// Blue bold text, so glyph pixels stand apart from the black that the pen draws with when no pen
// colour is set.
Font GraphFont() {
  Font font;
  font.family = "Arial";
  font.size_points = 7;
  font.bold = true;
  font.color = kBlue;
  return font;
}

TEST(CairoCanvasTest, NewCanvasIsWhiteAndRefusesBadSizes) {
  CairoCanvas canvas(250, 155);
  EXPECT_EQ(canvas.Width(), 250);
  EXPECT_EQ(canvas.Height(), 155);
  EXPECT_EQ(FindInk(canvas).count, 0);
  EXPECT_THROW(CairoCanvas(0, 10), std::invalid_argument);
  EXPECT_THROW(CairoCanvas(10, -1), std::invalid_argument);
  // Each side must be positive and at most kMaxSide, and a bad size throws when the canvas is
  // built.
  EXPECT_THROW(CairoCanvas(CairoCanvas::kMaxSide + 1, 10), std::invalid_argument);
  // Width itself is one past the last column.
  EXPECT_THROW(canvas.PixelAt(250, 0), std::out_of_range);
}

TEST(CairoCanvasTest, RectangleCoversExactlyItsPixelsRightAndBottomExclusive) {
  // The corners come in both orders and must give the same pixels, so reversed corners are
  // normalised.
  for (const Rect& corners : {Rect{2, 3, 8, 7}, Rect{8, 7, 2, 3}}) {
    CairoCanvas canvas(12, 10);
    canvas.SetPenColor(kRed);
    canvas.SetBrushColor(kBlue);
    canvas.Rectangle(corners);
    const Rect r{2, 3, 8, 7};
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 12; ++x) {
        // The pen is one pixel wide on the box's outermost ring: columns 2 and 7, and rows 3 and
        // 6, inside the exclusive right and bottom. The 4 by 2 interior is brush.
        const bool outline = Inside(r, x, y) && (x == 2 || x == 7 || y == 3 || y == 6);
        const Color want = !Inside(r, x, y) ? kWhite : outline ? kRed : kBlue;
        ASSERT_EQ(canvas.PixelAt(x, y), want) << "at " << x << "," << y;
      }
    }
  }
}

TEST(CairoCanvasTest, ShapesReachingFarBeyondTheBitmapDrawTheirVisiblePart) {
  CairoCanvas canvas(10, 10);
  canvas.SetPenColor(kRed);
  canvas.SetBrushColor(kBlue);
  // With corners at the int limits the outline lies far off, so every visible pixel is brush.
  canvas.Rectangle(Rect{INT_MIN, INT_MIN, INT_MAX, INT_MAX});
  EXPECT_EQ(canvas.PixelAt(0, 0), kBlue);
  EXPECT_EQ(canvas.PixelAt(9, 9), kBlue);
  // Only the left edge (column 5) and the bottom edge (row 4, since bottom 5 is exclusive) fall on
  // the bitmap; (7, 3) is interior.
  canvas.Rectangle(Rect{5, INT_MIN, INT_MAX, 5});
  EXPECT_EQ(canvas.PixelAt(5, 0), kRed);
  EXPECT_EQ(canvas.PixelAt(9, 4), kRed);
  EXPECT_EQ(canvas.PixelAt(7, 3), kBlue);
  // The outline lies far off, so the middle of the bitmap is brush.
  canvas.Ellipse(Rect{INT_MIN, INT_MIN, INT_MAX, INT_MAX});
  EXPECT_EQ(canvas.PixelAt(5, 5), kBlue);
}

TEST(CairoCanvasTest, LinesStopBeforeTheirLastPixelAndContinueFromThere) {
  CairoCanvas canvas(20, 20);
  canvas.MoveTo(2, 5);
  canvas.LineTo(10, 5);
  // The segment from (2, 5) to (10, 5) inks columns 2 to 9: eight pixels, with the end point left
  // out.
  for (int x = 0; x < 20; ++x) EXPECT_EQ(canvas.PixelAt(x, 5), (x >= 2 && x < 10) ? kBlack : kWhite) << x;
  // The next segment starts at the end of the last one and draws its pixel.
  canvas.LineTo(10, 9);
  // The segment from (10, 5) to (10, 9) inks rows 5 to 8, which is four pixels, so the total is 8
  // + 4 with no pixel shared.
  for (int y = 5; y < 12; ++y) EXPECT_EQ(canvas.PixelAt(10, y), y < 9 ? kBlack : kWhite) << y;
  EXPECT_EQ(FindInk(canvas).count, 8 + 4);

  CairoCanvas diagonal(10, 10);
  diagonal.MoveTo(0, 0);
  diagonal.LineTo(5, 5);
  // Five pixels lie on the diagonal, with (5, 5) left out.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(diagonal.PixelAt(i, i), kBlack);
  EXPECT_EQ(FindInk(diagonal).count, 5);

  // A shallow line steps one pixel per column.
  CairoCanvas shallow(20, 10);
  shallow.MoveTo(0, 0);
  shallow.LineTo(10, 2);
  const InkBox ink = FindInk(shallow);
  // Ten columns, 0 to 9, get one pixel each while the line rises over rows 0 to 2, hence a box
  // three rows high.
  EXPECT_EQ(ink.count, 10);
  EXPECT_EQ(ink.box, (Rect{0, 0, 10, 3}));
}

TEST(CairoCanvasTest, LinesFarOffTheBitmapDrawOnlyTheirVisiblePart) {
  CairoCanvas canvas(50, 40);
  canvas.MoveTo(INT_MIN, 10);
  canvas.LineTo(INT_MAX, 10);
  const InkBox row = FindInk(canvas);
  // Every column of row 10 is inked exactly once, even though the line spans nearly 2^32 units.
  EXPECT_EQ(row.count, 50);
  EXPECT_EQ(row.box, (Rect{0, 10, 50, 11}));

  // Nearly vertical and enormous: one pixel per row it crosses.
  CairoCanvas steep(50, 40);
  steep.MoveTo(0, INT_MIN);
  steep.LineTo(50, INT_MAX);
  const InkBox column = FindInk(steep);
  // The x coordinate moves by 50 over about 4.3 billion rows, so the 40 visible rows share one
  // column.
  EXPECT_EQ(column.count, 40);
  EXPECT_EQ(column.box.top, 0);
  EXPECT_EQ(column.box.bottom, 40);
  EXPECT_LE(column.box.right - column.box.left, 1);

  CairoCanvas missed(50, 40);
  missed.MoveTo(-100, -5);
  missed.LineTo(200, -1);
  // Rising from row -5 to row -1, the line never reaches row 0, so nothing is inked.
  EXPECT_EQ(FindInk(missed).count, 0);
}

TEST(CairoCanvasTest, HorizontalGradientRunsFromFirstToLastColumn) {
  CairoCanvas canvas(120, 20);
  const Color left{220, 220, 240};
  const Color right{240, 240, 240};
  canvas.GradientFillHorizontal(Rect{10, 2, 110, 12}, left, right);
  // The first column is exactly the left colour and the last, 109, exactly the right; only rows 2
  // to 11 are filled.
  EXPECT_EQ(canvas.PixelAt(10, 2), left);
  EXPECT_EQ(canvas.PixelAt(10, 11), left);
  EXPECT_EQ(canvas.PixelAt(109, 2), right);
  EXPECT_EQ(canvas.PixelAt(9, 5), kWhite);
  EXPECT_EQ(canvas.PixelAt(110, 5), kWhite);
  EXPECT_EQ(canvas.PixelAt(50, 1), kWhite);
  EXPECT_EQ(canvas.PixelAt(50, 12), kWhite);
  EXPECT_EQ(FindInk(canvas).box, (Rect{10, 2, 110, 12}));

  // Red to green falls and rises steadily across the columns.
  CairoCanvas spectrum(101, 3);
  spectrum.GradientFillHorizontal(Rect{0, 0, 101, 3}, kRed, Color{0, 255, 0});
  EXPECT_EQ(spectrum.PixelAt(0, 1), kRed);
  EXPECT_EQ(spectrum.PixelAt(100, 1), (Color{0, 255, 0}));
  // Over 101 columns, column 50 lies halfway: 255 / 2 = 127.5 for both red and green, which is
  // within one of 128.
  EXPECT_NEAR(spectrum.PixelAt(50, 1).red, 128, 1);
  EXPECT_NEAR(spectrum.PixelAt(50, 1).green, 128, 1);
  for (int x = 1; x < 101; ++x) {
    EXPECT_LE(spectrum.PixelAt(x, 1).red, spectrum.PixelAt(x - 1, 1).red);
    EXPECT_GE(spectrum.PixelAt(x, 1).green, spectrum.PixelAt(x - 1, 1).green);
  }
}

TEST(CairoCanvasTest, RectangleClipKeepsDrawingInsideUntilRemoved) {
  CairoCanvas canvas(20, 20);
  canvas.SetClipRect(Rect{5, 6, 10, 12});
  canvas.SetBrushColor(kBlack);
  // The pen has no colour set and the brush is black, so every drawn pixel is black and the ink
  // box shows the clip alone.
  canvas.Rectangle(Rect{0, 0, 20, 20});
  canvas.MoveTo(0, 8);
  canvas.LineTo(20, 8);
  const InkBox ink = FindInk(canvas);
  EXPECT_EQ(ink.box, (Rect{5, 6, 10, 12}));
  // The count equals the clip's 5 by 6 area: the line's row inside the clip is already black, and
  // nothing lands outside.
  EXPECT_EQ(ink.count, 5 * 6);

  canvas.RemoveClip();
  canvas.MoveTo(0, 0);
  canvas.LineTo(20, 0);
  EXPECT_EQ(canvas.PixelAt(0, 0), kBlack);
  EXPECT_EQ(canvas.PixelAt(19, 0), kBlack);

  // A new clip replaces the old one rather than narrowing it.
  canvas.SetClipRect(Rect{0, 15, 3, 18});
  // A gradient from a colour to itself serves as a plain fill in these clip tests.
  canvas.GradientFillHorizontal(Rect{0, 0, 20, 20}, kRed, kRed);
  EXPECT_EQ(canvas.PixelAt(0, 15), kRed);
  // Pixel (7, 8) lies outside the new clip and still holds the earlier black.
  EXPECT_EQ(canvas.PixelAt(7, 8), kBlack);
}

TEST(CairoCanvasTest, PolygonClipUsesEvenOddRuleSoAHoleStaysClear) {
  CairoCanvas canvas(20, 20);
  // An outer square and, in the same outline, an inner one: inside twice is outside.
  const std::vector<Point> ring = {{2, 2}, {18, 2}, {18, 18}, {2, 18}, {2, 2},
                                   {6, 6}, {6, 14}, {14, 14}, {14, 6}, {6, 6}};
  canvas.SetClipPolygon(ring);
  canvas.GradientFillHorizontal(Rect{0, 0, 20, 20}, kRed, kRed);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) {
      // The expected fill is the band inside {2, 2, 18, 18} less {6, 6, 14, 14}.
      const bool inside = Inside(Rect{2, 2, 18, 18}, x, y) && !Inside(Rect{6, 6, 14, 14}, x, y);
      ASSERT_EQ(canvas.PixelAt(x, y), inside ? kRed : kWhite) << "at " << x << "," << y;
    }
  }

  // A triangle under a sloping edge, as an area under a curve.
  CairoCanvas area(20, 20);
  const std::vector<Point> triangle = {{0, 10}, {10, 0}, {10, 10}, {0, 10}};
  area.SetClipPolygon(triangle);
  area.GradientFillHorizontal(Rect{0, 0, 20, 20}, kRed, kRed);
  // Inside means below the edge x + y = 10 and left of x = 10. Pixel (9, 1) has a centre sum of 11
  // and fills, while (1, 1) has 3 and stays clear. Pixels (10, 5) and (5, 10) fall on the
  // exclusive right and bottom.
  EXPECT_EQ(area.PixelAt(9, 1), kRed);
  EXPECT_EQ(area.PixelAt(1, 1), kWhite);
  EXPECT_EQ(area.PixelAt(10, 5), kWhite);
  EXPECT_EQ(area.PixelAt(5, 10), kWhite);
  // Pixels whose centres lie on the sloping edge may go either way.
  const Rect box = FindInk(area).box;
  // Pixel (1, 9) has a centre sum of 11, so the ink reaches at least column 1 and row 1.
  EXPECT_LE(box.left, 1);
  EXPECT_LE(box.top, 1);
  EXPECT_EQ(box.right, 10);
  EXPECT_EQ(box.bottom, 10);

  // A polygon reaching far beyond the bitmap still clips by its true edges.
  CairoCanvas far(20, 20);
  const std::vector<Point> wedge = {{0, 0}, {INT_MAX, 0}, {0, INT_MAX}};
  far.SetClipPolygon(wedge);
  far.GradientFillHorizontal(Rect{0, 0, 20, 20}, kRed, kRed);
  // Legs of INT_MAX put the whole 20 by 20 bitmap inside: 400 pixels.
  EXPECT_EQ(FindInk(far).count, 400);
  const std::vector<Point> sliver = {{0, 0}, {20, 0}, {INT_MAX, INT_MAX / 2}};
  far.SetClipPolygon(sliver);
  far.GradientFillHorizontal(Rect{0, 0, 20, 20}, kBlue, kBlue);
  // Both long edges slope by about 1/2, so inside here means under y = x / 2. Centre (19.5, 9.5)
  // lies under 9.75 and (10.5, 4.5) under 5.25, while (10.5, 6.5) lies above and keeps its red.
  EXPECT_EQ(far.PixelAt(19, 9), kBlue);
  EXPECT_EQ(far.PixelAt(10, 4), kBlue);
  EXPECT_EQ(far.PixelAt(10, 6), kRed);

  // Two points enclose nothing.
  CairoCanvas line(10, 10);
  const std::vector<Point> two = {{0, 0}, {9, 9}};
  line.SetClipPolygon(two);
  line.GradientFillHorizontal(Rect{0, 0, 10, 10}, kRed, kRed);
  // This two-point clip is still applied, so the fill that follows inks nothing.
  EXPECT_EQ(FindInk(line).count, 0);
}

TEST(CairoCanvasTest, EllipseFillsInsideItsBoxAndTouchesItsEdges) {
  CairoCanvas canvas(20, 20);
  canvas.SetPenColor(kRed);
  canvas.SetBrushColor(kBlue);
  canvas.Ellipse(Rect{4, 4, 14, 14});
  // The ink box equals the ellipse's box exactly, with right and bottom exclusive.
  EXPECT_EQ(FindInk(canvas).box, (Rect{4, 4, 14, 14}));
  EXPECT_EQ(canvas.PixelAt(9, 9), kBlue);
  // The midpoints of the edges are pen, and the corners lie outside the curve.
  EXPECT_EQ(canvas.PixelAt(4, 9), kRed);
  EXPECT_EQ(canvas.PixelAt(13, 9), kRed);
  EXPECT_EQ(canvas.PixelAt(4, 4), kWhite);
  EXPECT_EQ(canvas.PixelAt(13, 13), kWhite);
  // Shapes are not antialiased: every pixel is white, pen or brush.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      const Color c = canvas.PixelAt(x, y);
      ASSERT_TRUE(c == kWhite || c == kRed || c == kBlue) << x << "," << y;
    }
}

TEST(CairoCanvasTest, ArialAtSevenPointsHasANinePixelEm) {
  // 7 and 8 points give 9 and 11 pixels, which is points times 4/3 rounded: 9.33 and 10.67.
  EXPECT_EQ(FontEmPixels(7), 9);
  EXPECT_EQ(FontEmPixels(8), 11);
  CairoCanvas canvas(250, 155);
  canvas.SetFont(GraphFont());
  EXPECT_EQ(canvas.GetFont(), GraphFont());
  const TextSize date = canvas.TextExtent("Date");
  EXPECT_GE(date.height, 10);
  EXPECT_LE(date.height, 12);
  EXPECT_GE(date.width, 15);
  EXPECT_LE(date.width, 28);
  const TextSize longer = canvas.TextExtent("Probability Frequency");
  // Height is the same for both strings, while 21 characters measure more than four times the four
  // of "Date".
  EXPECT_EQ(longer.height, date.height);
  EXPECT_GT(longer.width, 4 * date.width);
  EXPECT_EQ(canvas.TextExtent("").width, 0);
  // Windows-1252 text is measured as such: one e-acute, about as wide as an e.
  EXPECT_NEAR(canvas.TextExtent("\xE9").width, canvas.TextExtent("e").width, 1);

  Font plain = GraphFont();
  plain.bold = false;
  canvas.SetFont(plain);
  // Dropping bold narrows the same text.
  EXPECT_LT(canvas.TextExtent("Probability Frequency").width, longer.width);
}

TEST(CairoCanvasTest, TextLandsInItsCellInTheFontColour) {
  CairoCanvas canvas(100, 40);
  canvas.SetFont(GraphFont());
  // Transparent mode leaves only glyph pixels off white, so the ink box is the text's own.
  canvas.SetBackgroundMode(BackgroundMode::kTransparent);
  const TextSize size = canvas.TextExtent("Score");
  canvas.TextOut(10, 20, "Score");
  const InkBox ink = FindInk(canvas);
  ASSERT_GT(ink.count, 20);
  // The ink stays inside the cell at (10, 20) sized by TextExtent and spans all but at most 3 of
  // its columns.
  EXPECT_GE(ink.box.left, 10);
  EXPECT_GE(ink.box.top, 20);
  EXPECT_LE(ink.box.right, 10 + size.width);
  EXPECT_LE(ink.box.bottom, 20 + size.height);
  EXPECT_GE(ink.box.right - ink.box.left, size.width - 3);
  // The darkest pixels carry the font colour.
  bool saw_font_color = false;
  for (int y = 20; y < 20 + size.height; ++y)
    for (int x = 10; x < 10 + size.width; ++x) saw_font_color |= canvas.PixelAt(x, y) == kBlue;
  EXPECT_TRUE(saw_font_color);
}

TEST(CairoCanvasTest, OpaqueTextFillsItsCellWithTheBrushColour) {
  CairoCanvas canvas(100, 40);
  canvas.SetFont(GraphFont());
  canvas.SetBrushColor(kRed);
  // No background mode is set, so the text is drawn opaque and fills its whole cell with the
  // brush; the ink box equals the cell.
  canvas.TextOut(5, 6, "Date");
  const TextSize size = canvas.TextExtent("Date");
  EXPECT_EQ(FindInk(canvas).box, (Rect{5, 6, 5 + size.width, 6 + size.height}));
  EXPECT_EQ(canvas.PixelAt(5, 6), kRed);
  EXPECT_EQ(canvas.PixelAt(5 + size.width - 1, 6 + size.height - 1), kRed);
}

TEST(CairoCanvasTest, TextTurnedNinetyDegreesRunsUpwardsFromItsCorner) {
  CairoCanvas canvas(60, 120);
  Font font = GraphFont();
  // The text is measured with the unturned font first, for comparison with the turned one.
  const TextSize size = [&] {
    canvas.SetFont(font);
    return canvas.TextExtent("Score");
  }();
  // Escapement is in tenths of a degree, so 900 turns the text 90 degrees.
  font.escapement_tenths = 900;
  canvas.SetFont(font);
  // The extent is that of the unturned text.
  EXPECT_EQ(canvas.TextExtent("Score"), size);
  canvas.SetBackgroundMode(BackgroundMode::kTransparent);
  canvas.TextOut(20, 100, "Score");
  const InkBox ink = FindInk(canvas);
  ASSERT_GT(ink.count, 20);
  // Columns x..x+height, rows y-width..y.
  EXPECT_GE(ink.box.left, 20);
  EXPECT_LE(ink.box.right, 20 + size.height);
  EXPECT_GE(ink.box.top, 100 - size.width);
  EXPECT_LE(ink.box.bottom, 100);
  // The turned text spans nearly its full width in rows and no more than its height in columns.
  EXPECT_GE(ink.box.bottom - ink.box.top, size.width - 3);
  EXPECT_LE(ink.box.right - ink.box.left, size.height);
}

TEST(CairoCanvasTest, ClipAppliesToText) {
  CairoCanvas canvas(100, 40);
  canvas.SetFont(GraphFont());
  canvas.SetBackgroundMode(BackgroundMode::kTransparent);
  // Text starting at column 10 may ink only columns 10 to 13 under this clip.
  canvas.SetClipRect(Rect{0, 0, 14, 40});
  canvas.TextOut(10, 10, "Probability");
  EXPECT_LE(FindInk(canvas).box.right, 14);
}

TEST(CairoCanvasTest, RgbImageCopiesEveryPixel) {
  CairoCanvas canvas(7, 5);
  canvas.SetPenColor(Color{1, 2, 3});
  canvas.MoveTo(0, 4);
  canvas.LineTo(7, 4);
  const RgbImage image = canvas.ToRgbImage();
  ASSERT_EQ(image.width, 7);
  ASSERT_EQ(image.height, 5);
  // Three bytes per pixel: 7 × 5 × 3 = 105.
  ASSERT_EQ(image.pixels.size(), 7u * 5u * 3u);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(image.At(x, y), canvas.PixelAt(x, y));
  // Pixel (6, 4) is the line's last inked pixel on the bitmap.
  EXPECT_EQ(image.At(6, 4), (Color{1, 2, 3}));
}

TEST(RecordingCanvasTest, RecordsEachCallWithTheStateItWasDrawnWith) {
  testing::RecordingCanvas canvas;
  canvas.SetPenColor(kRed);
  canvas.SetBrushColor(kBlue);
  canvas.SetFont(GraphFont());
  canvas.SetBackgroundMode(BackgroundMode::kTransparent);
  // The recording canvas measures "Date" as a fixed 20 by 11.
  EXPECT_EQ(canvas.TextExtent("Date"), (TextSize{20, 11}));
  canvas.SetClipRect(Rect{1, 2, 3, 4});
  canvas.MoveTo(1, 1);
  canvas.LineTo(5, 1);
  canvas.RemoveClip();
  canvas.TextOut(3, 4, "Date");

  // Setters, clip changes and TextExtent add no call: only the line and the text are recorded.
  ASSERT_EQ(canvas.calls().size(), 2u);
  const auto lines = canvas.CallsOf(testing::DrawCall::Kind::kLine);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].from, (Point{1, 1}));
  EXPECT_EQ(lines[0].to, (Point{5, 1}));
  EXPECT_EQ(lines[0].pen, kRed);
  // The line keeps the rectangle clip that was in force when it was drawn, while the text, drawn
  // after RemoveClip, has none.
  EXPECT_EQ(lines[0].clip.kind, testing::RecordedClip::Kind::kRect);
  const auto texts = canvas.CallsOf(testing::DrawCall::Kind::kText);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "Date");
  EXPECT_EQ(texts[0].from, (Point{3, 4}));
  EXPECT_EQ(texts[0].font.color, kBlue);
  EXPECT_EQ(texts[0].background, BackgroundMode::kTransparent);
  EXPECT_EQ(texts[0].clip.kind, testing::RecordedClip::Kind::kNone);
}

}  // namespace
}  // namespace plat
