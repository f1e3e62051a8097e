// The browser's side of a page's requests: the bodies of forms, the cookie jar, which
// addresses are the script's own.
#include "app/PageRequests.h"

#include <gtest/gtest.h>

using namespace zelto;
using namespace std::string_literals;

TEST(FormBodies, EachEnctypeEncodesAsABrowserDoes)
{
    FormField file;
    file.name = "doc\"x";
    file.isFile = true;
    file.fileName = "отчёт.txt";
    file.fileBytes = QByteArray("a\0b\r\n", 5);
    const QList<FormField> fields{{"name", "Иван Петров"}, {"text", "a\nb&c=d+e"}, file};
    EXPECT_EQ(urlEncodedForm(fields),
              "name=%D0%98%D0%B2%D0%B0%D0%BD+%D0%9F%D0%B5%D1%82%D1%80%D0%BE%D0%B2&text=a%0D%0Ab%26c%3Dd%2Be"
              "&doc%22x=%D0%BE%D1%82%D1%87%D1%91%D1%82.txt");
    EXPECT_EQ(multipartForm(fields, "BB").toStdString(),
              ("--BB\r\nContent-Disposition: form-data; name=\"name\"\r\n\r\nИван Петров\r\n"
                         "--BB\r\nContent-Disposition: form-data; name=\"text\"\r\n\r\na\r\nb&c=d+e\r\n"
                         "--BB\r\nContent-Disposition: form-data; name=\"doc%22x\"; filename=\"отчёт.txt\"\r\n"
                         "Content-Type: application/octet-stream\r\n\r\na\0b\r\n\r\n--BB--\r\n"s));
    EXPECT_EQ(plainTextForm(fields), "name=Иван Петров\r\ntext=a\r\nb&c=d+e\r\ndoc\"x=отчёт.txt\r\n");

    const PageRequest post = postRequest(QUrl("zelto-output://run/3?x=1"), "MULTIPART/form-data", fields);
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.query, "x=1");
    ASSERT_TRUE(post.contentType.startsWith("multipart/form-data; boundary="));
    EXPECT_TRUE(post.body.endsWith("--" + post.contentType.mid(30) + "--\r\n"));
    EXPECT_EQ(postRequest(QUrl("zelto-output://run/3"), "", fields).contentType, "application/x-www-form-urlencoded");
}

TEST(OwnAddresses, TheOutputOriginIsTheScriptsAndOthersAreNot)
{
    const QUrl page("zelto-output://run/7");
    const struct {
        const char *location;
        const char *target; // "" : not the script's own
    } cases[] = {
        {"?done=1", "zelto-output://run/7?done=1"},
        {"index.php?a=b", "zelto-output://run/index.php?a=b"},
        {"/", "zelto-output://run/"},
        {"#top", "zelto-output://run/7#top"},
        {"https://example.com/", ""},
        {"mailto:a@b.c", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ownRedirectTarget(page, c.location).toString().toStdString(), c.target) << c.location;
    EXPECT_TRUE(isMoveWithinPage(QUrl("zelto-output://run/7"), QUrl("zelto-output://run/7#end")));
    EXPECT_TRUE(isMoveWithinPage(QUrl("zelto-output://run/7#a"), QUrl("zelto-output://run/7#b")));
    EXPECT_FALSE(isMoveWithinPage(QUrl("zelto-output://run/7"), QUrl("zelto-output://run/7?x#end")));
    EXPECT_FALSE(isMoveWithinPage(QUrl("zelto-output://run/7"), QUrl("zelto-output://run/7")));
}

TEST(CookieJar, KeepsSetCookieAsABrowserDoes)
{
    const QDateTime now = QDateTime::fromString("2026-12-20T12:00:00Z", Qt::ISODate);
    CookieJar jar;
    jar.keepFrom("Content-type: text/html\r\nSet-Cookie: PHPSESSID=abc; path=/; HttpOnly\r\n"
                 "Set-Cookie: seen=yes\r\nset-cookie: short=1; Max-Age=60\r\n"
                 "Set-Cookie: dated=2; expires=Mon, 21-Dec-2026 12:00:00 GMT; Max-Age=3600\r\n"
                 "Set-Cookie: deep=3; path=/app\r\nSet-Cookie: =nameless\r\n",
                 now);
    EXPECT_EQ(jar.cookieHeader(now).toStdString(), "deep=3; PHPSESSID=abc; seen=yes; short=1; dated=2");
    // Max-Age wins over Expires; an expired cookie is no longer sent.
    EXPECT_EQ(jar.cookieHeader(now.addSecs(120)).toStdString(), "deep=3; PHPSESSID=abc; seen=yes; dated=2");
    EXPECT_EQ(jar.cookieHeader(now.addSecs(7200)).toStdString(), "deep=3; PHPSESSID=abc; seen=yes");
    // A new value keeps the cookie's place; PHP's deletion removes it.
    jar.keepFrom("Set-Cookie: PHPSESSID=new; path=/\r\n"
                 "Set-Cookie: seen=deleted; expires=Thu, 01-Jan-1970 00:00:01 GMT; Max-Age=0\r\n",
                 now);
    EXPECT_EQ(jar.cookieHeader(now).toStdString(), "deep=3; PHPSESSID=new; short=1; dated=2");
}
