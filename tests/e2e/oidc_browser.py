"""Plays the system browser for the single-sign-on round: given the provider's
authorization address, it follows the provider's redirects, signs in on its
login page, agrees on its consent page, and prints the address the provider
finally sends the browser to (the program's own zelk-zumra:// link).

    python3 oidc_browser.py <address> <login>

Standard library only.
"""

import html
import http.cookiejar
import re
import sys
import urllib.parse
import urllib.request

FORM = re.compile(r"<form[^>]*action=\"([^\"]+)\"[^>]*>(.*?)</form>", re.S | re.I)
INPUT = re.compile(r"<input[^>]*>", re.I)
ATTRIBUTE = re.compile(r"(\w+)=\"([^\"]*)\"")


class StopAtForeignScheme(urllib.request.HTTPRedirectHandler):
    """Follows http redirects; a redirect to another scheme is where the browser hands over."""

    def http_error_302(self, req, fp, code, msg, headers):
        target = urllib.parse.urljoin(req.full_url, headers.get("Location", ""))
        if urllib.parse.urlsplit(target).scheme not in ("http", "https"):
            raise HandOver(target)
        return super().http_error_302(req, fp, code, msg, headers)

    http_error_301 = http_error_303 = http_error_307 = http_error_308 = http_error_302


class HandOver(Exception):
    def __init__(self, address):
        super().__init__(address)
        self.address = address


def fields_of(form_body, login):
    fields = {}
    for tag in INPUT.findall(form_body):
        attributes = dict(ATTRIBUTE.findall(tag))
        name = attributes.get("name")
        if not name:
            continue
        if name == "login":
            fields[name] = login
        elif name == "password":
            fields[name] = "any password"
        else:
            fields[name] = html.unescape(attributes.get("value", ""))
    return fields


def sign_in(address, login, steps=10):
    opener = urllib.request.build_opener(urllib.request.HTTPCookieProcessor(http.cookiejar.CookieJar()),
                                         StopAtForeignScheme())
    try:
        response = opener.open(address, timeout=10)
        for _ in range(steps):
            page = response.read().decode("utf-8", "replace")
            form = FORM.search(page)
            if not form:
                raise RuntimeError(f"no form on {response.geturl()}:\n{page[:2000]}")
            action = urllib.parse.urljoin(response.geturl(), html.unescape(form.group(1)))
            body = urllib.parse.urlencode(fields_of(form.group(2), login)).encode()
            response = opener.open(action, data=body, timeout=10)
    except HandOver as hand_over:
        return hand_over.address
    raise RuntimeError("the provider never sent the browser back to the program")


if __name__ == "__main__":
    print(sign_in(sys.argv[1], sys.argv[2]))
