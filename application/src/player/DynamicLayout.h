#pragma once

#include <vector>

#include <QRect>
#include <QSize>

class QWidget;

// Places a form's controls at their design rectangles and, when the form is
// larger than its design size, moves and grows them by the given percentages
// of the extra width and height. A form smaller than its design size keeps
// the design positions.
class DynamicLayout {
 public:
  struct Rule {
    int moveX = 0, moveY = 0, growX = 0, growY = 0;  // percent
  };

  explicit DynamicLayout(const QSize& designSize) : designSize_(designSize) {}

  void Add(QWidget* widget, const QRect& design, Rule rule);
  // A control that stays where it is.
  void Add(QWidget* widget, const QRect& design) { Add(widget, design, Rule{0, 0, 0, 0}); }
  // The rectangle of `design` with `rule` applied at form size `formSize`.
  QRect Place(const QRect& design, const Rule& rule, const QSize& formSize) const;
  void Apply(const QSize& formSize) const;
  // The current rectangle of a widget added before; empty when unknown.
  QRect RectOf(const QWidget* widget, const QSize& formSize) const;
  const QSize& designSize() const { return designSize_; }

 private:
  struct Item {
    QWidget* widget;
    QRect design;
    Rule rule;
  };
  QSize designSize_;
  std::vector<Item> items_;
};
