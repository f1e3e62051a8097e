#pragma once
// The bar above the editor: dragging it changes the editor's height, and the viewer
// above takes the rest. It can move up as far as the viewer can shrink.

#include <QWidget>
#include <functional>

namespace zelto {

class EditorSplitter : public QWidget {
public:
    // above: the viewer; height and setHeight: the editor's height as shown and as given.
    EditorSplitter(QWidget *parent, QWidget *above, std::function<int()> height, std::function<void(int)> setHeight);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QWidget *above_;
    std::function<int()> height_;
    std::function<void(int)> setHeight_;
    double pressY_ = 0;
    int pressHeight_ = 0;
    int room_ = 0;
    bool dragging_ = false;
};

} // namespace zelto
