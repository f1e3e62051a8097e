// The Content-Type a file is sent with, by its name.
#include "server/WebTypes.h"

#include <gtest/gtest.h>

using namespace zelto;

TEST(ContentTypeOfFile, NamesTheWebsOwnTypesAndFallsBackToBytes)
{
    const struct {
        const char *name;
        const char *type;
    } cases[] = {
        {"style.css", "text/css; charset=UTF-8"},
        {"app.js", "text/javascript; charset=UTF-8"},
        {"page.html", "text/html; charset=UTF-8"},
        {"notes.txt", "text/plain; charset=UTF-8"},
        {"logo.png", "image/png"},
        {"icon.svg", "image/svg+xml"},
        {"font.woff2", "font/woff2"},
        {"data.json", "application/json"},
        {"/some/folder/STYLE.CSS", "text/css; charset=UTF-8"},
        {"file.zzqxw", "application/octet-stream"},
        {"README", "application/octet-stream"},
        {"folder.d/README", "application/octet-stream"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(contentTypeOfFile(QString::fromUtf8(c.name)), QByteArray(c.type)) << c.name;
}
