#pragma once
// The work area below the strip: the viewer above the editor, with the upper bar, the
// bar above the editor that drags the editor's height and the note over the editor of a
// change on disk, on the area's gradient.

#include "components/GradientPanel.h"

namespace zelto {

class DiskChangeBar;
class OutputViewer;
class PageServer;
class PhpEditor;
class PhpHighlighter;
class WorkAreaLayout;

class WorkArea : public GradientPanel {
    Q_OBJECT
public:
    // server: the program's server, whose pages the viewer shows (it outlives the area).
    WorkArea(QWidget *parent, PageServer &server);

    OutputViewer *viewer() const { return viewer_; }
    // The editor, holding the design text, highlighted by highlighter().
    PhpEditor *editor() const { return editor_; }
    PhpHighlighter *highlighter() const { return highlighter_; }
    // The note over the editor that the editor's file changed on disk (hidden until it
    // has something to say).
    DiskChangeBar *diskChangeBar() const { return diskChangeBar_; }

    // The editor's height as given; the viewer takes the rest (see WorkAreaLayout).
    int editorHeight() const;
    void setEditorHeight(int height);

private:
    OutputViewer *viewer_;
    PhpEditor *editor_;
    PhpHighlighter *highlighter_;
    DiskChangeBar *diskChangeBar_;
    WorkAreaLayout *column_;
};

} // namespace zelto
