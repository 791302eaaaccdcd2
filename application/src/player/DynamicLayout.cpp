/*
 * Each added widget keeps its design rectangle and rule. Place works out the moved and grown
 * rectangle from the form's extra size, and both Apply and RectOf go through it, so a widget's
 * placed and reported rectangles agree.
 */
#include "DynamicLayout.h"

#include <algorithm>

#include <QWidget>

void DynamicLayout::Add(QWidget* widget, const QRect& design, Rule rule) {
  items_.push_back({widget, design, rule});
}

QRect DynamicLayout::Place(const QRect& design, const Rule& rule, const QSize& formSize) const {
  // Extra size is never negative, so a form smaller than its design size keeps the design
  // positions. With 201 extra pixels and moveX 50, integer division moves the control 201 * 50 /
  // 100 = 100.
  const int dx = std::max(0, formSize.width() - designSize_.width());
  const int dy = std::max(0, formSize.height() - designSize_.height());
  return QRect(design.x() + dx * rule.moveX / 100, design.y() + dy * rule.moveY / 100,
               design.width() + dx * rule.growX / 100, design.height() + dy * rule.growY / 100);
}

void DynamicLayout::Apply(const QSize& formSize) const {
  for (const Item& item : items_) item.widget->setGeometry(Place(item.design, item.rule, formSize));
}

QRect DynamicLayout::RectOf(const QWidget* widget, const QSize& formSize) const {
  for (const Item& item : items_) {
    if (item.widget == widget) return Place(item.design, item.rule, formSize);
  }
  return {};
}
