#include "editor/CodeLines.h"

#include "editor/PhpTokenizer.h"

#include <QByteArray>

namespace zelto {

int firstLineThatRuns(QByteArrayView text, int line)
{
    if (line < 1)
        return 0;
    PhpLabelTable labels;
    PhpTokenizer tokenizer(labels);
    const bool readAsFile = text.trimmed().startsWith("<?");
    const QByteArray styles = tokenizer.styleText(text,
                                                  readAsFile ? PhpState::make(PhpState::Html) : PhpState::Initial);
    int number = 1;
    bool code = false;
    qsizetype tagLeft = 0; // bytes of an open or close tag still to pass
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool end = i == text.size();
        const char c = end ? '\n' : text[i];
        if (c == '\n' || c == '\r') {
            if (code && number >= line)
                return number;
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            ++number;
            code = false;
            continue;
        }
        if (tagLeft > 0) {
            --tagLeft;
            continue;
        }
        const auto cls = static_cast<PhpTokenClass>(styles[i]);
        if (cls == PhpTokenClass::Space || cls == PhpTokenClass::Comment)
            continue;
        // The tags themselves are no statement.
        const QByteArrayView rest = text.sliced(i);
        if (cls == PhpTokenClass::Key && rest.startsWith("<?php")) {
            tagLeft = 4;
            continue;
        }
        if (cls == PhpTokenClass::Key && (rest.startsWith("<?=") || rest.startsWith("?>"))) {
            // "<?=" echoes: it runs; "?>" only closes.
            if (rest.startsWith("<?="))
                code = true;
            tagLeft = rest.startsWith("?>") ? 1 : 2;
            continue;
        }
        code = true;
    }
    return 0;
}

} // namespace zelto
