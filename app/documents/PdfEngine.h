#pragma once
// A small box-layout engine for the PDF documents the application draws
// itself. A document is a tree of immutable blocks (text, images, decorated
// boxes, rows and columns, tables, custom painters) that is measured first
// and painted afterwards, page by page, onto a QPdfWriter at 72 dpi without
// margins, so one unit is one point. Fonts are named by family only; the
// process registers the files (the application at start, tests themselves)
// and the writer embeds what it uses. Headless: needs a QGuiApplication for
// the fonts, no widget. Any one thread at a time.
//
// Sizes follow the box model of the widget toolkits the layouts were drawn
// for: a parent hands its child minimum and maximum sizes, the child picks
// its size within them, the parent places it.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QMarginsF>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace tolvane {
class QrMatrix;
}

namespace tolvane::documents {

// Points per millimetre.
inline constexpr double kPdfMm = 72.0 / 25.4;

namespace pdfpage {
inline constexpr QSizeF a4{595.28, 841.89};
inline constexpr QSizeF a5{419.53, 595.28};
inline constexpr QSizeF a6{297.64, 419.53};
}  // namespace pdfpage

// ---- text

struct PdfFont {
  QString family;
  int weight = 400;  // 400 regular, 500 medium, 700 bold
  bool italic = false;
  bool operator==(const PdfFont&) const = default;
};

enum class PdfTextDecoration { none, underline, lineThrough };

struct PdfTextStyle {
  PdfFont font;
  double size = 10;
  std::optional<double> letterSpacing;  // points added after each letter
  double lineSpacing = 0;               // extra space between two lines
  QColor color = Qt::black;
  PdfTextDecoration decoration = PdfTextDecoration::none;
  QColor decorationColor;  // invalid: the text colour (a line through always takes it)
};

struct PdfSpan {
  QString text;
  PdfTextStyle style;
};

enum class PdfTextAlign { left, center, right };

struct PdfTextOptions {
  PdfTextAlign align = PdfTextAlign::left;
  int maxLines = 0;       // 0: as many as the text needs; further lines are dropped
  bool softWrap = true;   // false: one line per paragraph, however wide
  bool clip = false;      // what lies outside the block's size is cut off
  bool scaleDownToFit = false;  // the font made smaller until the text fits the width (and maxLines)
};

// ---- geometry and decoration

// x and y from -1 (left, top) to 1 (right, bottom).
struct PdfAlignment {
  double x = -1;
  double y = -1;
  static constexpr PdfAlignment topLeft() { return {-1, -1}; }
  static constexpr PdfAlignment topCenter() { return {0, -1}; }
  static constexpr PdfAlignment topRight() { return {1, -1}; }
  static constexpr PdfAlignment centerLeft() { return {-1, 0}; }
  static constexpr PdfAlignment center() { return {0, 0}; }
  static constexpr PdfAlignment centerRight() { return {1, 0}; }
  static constexpr PdfAlignment bottomLeft() { return {-1, 1}; }
  static constexpr PdfAlignment bottomCenter() { return {0, 1}; }
  static constexpr PdfAlignment bottomRight() { return {1, 1}; }
};

struct PdfBorderSide {
  double width = 0;  // 0: none
  QColor color = Qt::black;
  bool operator==(const PdfBorderSide&) const = default;
};

struct PdfBorder {
  PdfBorderSide top, right, bottom, left;
  static PdfBorder all(double width, QColor color) {
    const PdfBorderSide s{width, color};
    return {s, s, s, s};
  }
  bool isUniform() const { return top == right && right == bottom && bottom == left; }
};

struct PdfDecoration {
  QColor fill;  // invalid: none
  PdfBorder border;
  double radius = 0;  // of every corner; a border with radius is drawn only when all sides are alike
};

struct PdfBoxOptions {
  QMarginsF padding;
  std::optional<double> width;
  std::optional<double> height;
  std::optional<double> minHeight;
  PdfDecoration decoration;
  // With an alignment the box takes all the room it is given and places
  // its child inside; without, it is as large as child and padding.
  std::optional<PdfAlignment> alignment;
};

// ---- blocks

namespace pdfdetail {
class Node;
}

// A block of a document: an immutable value, cheap to copy.
class PdfBlock {
 public:
  PdfBlock();  // an empty block of size zero
  explicit PdfBlock(std::shared_ptr<const pdfdetail::Node> node) : node_(std::move(node)) {}
  const pdfdetail::Node& node() const { return *node_; }

 private:
  std::shared_ptr<const pdfdetail::Node> node_;
};

enum class PdfMainAxis { start, end, center, spaceBetween, spaceAround, spaceEvenly };
enum class PdfCrossAxis { start, end, center, stretch };

struct PdfFlexOptions {
  PdfMainAxis main = PdfMainAxis::start;
  PdfCrossAxis cross = PdfCrossAxis::center;
  bool fillMain = true;  // takes all of the main axis it is given (when bounded)
};

using PdfPaintFunction = std::function<void(QPainter& painter, const QSizeF& size)>;

// A text of a page's flow divides between two lines where the page ends
// (unless it has a line limit or is fitted to its width).
PdfBlock pdfText(const QString& text, const PdfTextStyle& style, const PdfTextOptions& options = {});
PdfBlock pdfRichText(const QList<PdfSpan>& spans, const PdfTextOptions& options = {});
// The image fitted into the given size with its proportions kept, placed by
// the alignment; a missing width or height comes from the other one (or
// from the room given). The writer stores an image as JPEG unless it is
// to stay lossless (codes, drawings with sharp edges).
enum class PdfImageEncoding { compact, lossless };
PdfBlock pdfImage(const QImage& image, std::optional<double> width, std::optional<double> height,
                  PdfAlignment alignment = PdfAlignment::center(),
                  PdfImageEncoding encoding = PdfImageEncoding::compact);
PdfBlock pdfBox(const PdfBoxOptions& options, std::optional<PdfBlock> child = std::nullopt);
PdfBlock pdfPadding(const QMarginsF& padding, const PdfBlock& child);
PdfBlock pdfGap(double width, double height);
PdfBlock pdfRow(const QList<PdfBlock>& children, const PdfFlexOptions& options = {});
// Where a page ends inside it, a column of a page's flow divides between its
// children (or inside a column, table or text among them); every other
// block moves whole to the next page.
PdfBlock pdfColumn(const QList<PdfBlock>& children, const PdfFlexOptions& options = {});
// A child of a row or column that shares the room left by the others by
// its factor: `pdfExpanded` fills its share, `pdfFlexible` may stay smaller.
PdfBlock pdfExpanded(const PdfBlock& child, int flex = 1);
PdfBlock pdfFlexible(const PdfBlock& child, int flex = 1);
// Children side by side, continued in the next run when the width ends.
PdfBlock pdfWrap(const QList<PdfBlock>& children, double spacing = 0, double runSpacing = 0);
// Paints itself; without a width it takes all the width it is given.
PdfBlock pdfPainter(std::optional<double> width, double height, PdfPaintFunction paint);
// The QR code's dark modules on white, `size` points square, with a quiet
// zone of `quietModules` light modules around it.
PdfBlock pdfQrCode(const QrMatrix& matrix, double size, int quietModules = 0);
// Never split over two pages: it moves whole to the next page, unless it
// does not fit on a page of its own.
PdfBlock pdfKeepTogether(const PdfBlock& child);
// Among a page run's body blocks: the blocks after it start on a new page
// (nothing happens on a page that is still empty). Inside another block it
// is an empty block.
PdfBlock pdfPageBreak();

// A child of a stack at a point from the stack's top-left corner; with a
// width or height it is laid out to exactly that, else as small as it is.
struct PdfPositioned {
  QPointF at;
  std::optional<double> width;
  std::optional<double> height;
  PdfBlock child;
};
// Children drawn one over the other in their order, each where it is
// placed, on a block of the given size (moves whole to the next page).
PdfBlock pdfStack(double width, double height, const QList<PdfPositioned>& children);

// ---- tables

struct PdfColumnWidth {
  enum class Kind { fixed, flex };
  Kind kind = Kind::flex;
  double value = 1;  // points, or the share of the width the fixed columns leave
  static PdfColumnWidth fixed(double points) { return {Kind::fixed, points}; }
  static PdfColumnWidth flex(double factor = 1) { return {Kind::flex, factor}; }
};

struct PdfTableRow {
  QList<PdfBlock> cells;
  PdfDecoration decoration;  // behind the row
};

struct PdfTableBorder {
  PdfBorderSide top, right, bottom, left;
  PdfBorderSide horizontalInside;  // between two rows
  PdfBorderSide verticalInside;    // between two columns
};

// How a cell lower than its row sits in it; `fill` gives it the row's height.
enum class PdfCellAlignment { top, middle, bottom, fill };

struct PdfTable {
  QList<PdfColumnWidth> columns;
  QList<PdfTableRow> rows;
  int headerRows = 0;  // repeated at the top of every page the table runs onto
  PdfTableBorder border;
  PdfCellAlignment cellAlignment = PdfCellAlignment::top;
};

// Splits between rows when it runs over a page.
PdfBlock pdfTable(const PdfTable& table);

// The size a block takes when it may be at most `maxWidth` wide (and as
// high as it likes): for a box that should be as wide as its text.
QSizeF pdfMeasure(const PdfBlock& block, double maxWidth);
// Lays the block out at most `maxWidth` wide and paints it with its top-left
// corner at the painter's origin, in points (the painter's transform scales
// it): the same drawing a page of a document gets, on any paint device.
void pdfPaintBlock(const PdfBlock& block, double maxWidth, QPainter& painter);

// ---- documents

struct PdfPageTheme {
  QSizeF pageSize = pdfpage::a4;
  QMarginsF margins;
  PdfPaintFunction background;  // painted first, over the whole page
};

// The block at the bottom of a page's content area, given the page's number
// (from 1) and the number of pages of the whole document.
using PdfPageCallback = std::function<PdfBlock(int pageNumber, int pageCount)>;

// Blocks that flow over as many pages as they need, one below the other,
// each starting at the left margin with at most the content width.
struct PdfPageRun {
  PdfPageTheme theme;
  QList<PdfBlock> body;
  PdfPageCallback footer;
};

struct PdfDocumentPlan {
  QString title;
  QList<PdfPageRun> runs;  // each starts on a new page
};

// The laid out pages: blocks measured, pages counted. The footers are laid
// out with the final page count (the flow is repeated when a first count
// changed a footer's height).
class PdfLayoutResult;
std::shared_ptr<const PdfLayoutResult> layoutPdfDocument(const PdfDocumentPlan& plan);
int pageCountOf(const PdfLayoutResult& result);
// Paints the laid out pages into PDF bytes.
QByteArray paintPdfDocument(const PdfLayoutResult& result, const QString& title);
// Both steps.
QByteArray writePdfDocument(const PdfDocumentPlan& plan);

}  // namespace tolvane::documents
