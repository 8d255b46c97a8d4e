#include <QGuiApplication>
#include <QScreen>

#include "shell/shell.h"

namespace morvi::shell {

std::vector<ScreenLayout> screen_layouts() {
  std::vector<ScreenLayout> out;
  // The primary first: a point off every monitor goes by its scale.
  QScreen* primary = QGuiApplication::primaryScreen();
  auto add = [&](QScreen* s) {
    const QRect g = s->geometry();
    out.push_back({{g.x(), g.y(), g.width(), g.height()}, s->devicePixelRatio()});
  };
  if (primary) add(primary);
  for (QScreen* s : QGuiApplication::screens())
    if (s != primary) add(s);
  return out;
}

}  // namespace morvi::shell
