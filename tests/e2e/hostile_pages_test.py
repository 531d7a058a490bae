#!/usr/bin/env python3
"""Hostile input in headless Chromium against the built player.

The printed pages: a course whose question bank and grade table hold markup
with planted handlers (each would call top.ran.push) in every text that a
printed page shows, in element text and in attributes. A driver page of the
course opens the printed question, feedback and result pages in frames; no
planted handler may run, and each page must show the planted text as text.

Other web sites: pages served from another port of this host (the same site
to the browser) and from "localhost" (another site) send the player's
actions as images and fetches, with the learner's and the administrator's
session ids; every file of the player's data must stay as it was, and both
sessions must still work.

Exit status: 0 passed, 1 failed, 77 skipped (no chromium).
"""

import argparse
import http.server
import json
import os
import shutil
import sys
import tempfile
import threading
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_course_test import SKIPPED, Failure, find_chromium, run_browser, start_player, stop, tail  # noqa: E402


def encoded(text):
    return "".join("%%%02X" % b for b in text.encode("cp1252"))


def planted(n):
    return "<img src=x onerror=top.ran.push(%d)>" % n


QUESTION = ";".join(
    [encoded(planted(1) + "{{YOUR_SCORE}}"), encoded('"><script>top.ran.push(2)</script>'), encoded("Other")] +
    [""] * 3 + ["7", "3", "0", "0", "0"] + [""] * 15 +
    ['m.swf">' + planted(3), "", encoded(encoded("<p>One</p><svg onload=top.ran.push(4)>Two")), "1",
     encoded(encoded("<div>Fb</div>" + planted(5))), "1"] + ["", "0"] * 4) + ";\r\n"

COURSE = {
    "index.html": "<html>start</html>",
    "all.users.csv": "ann;reef;;;Ann\r\n",
    "project.ini": "[Subject_1]\r\nOverallFeedbacks=1\r\nLow_0=0\r\nHigh_0=100\r\nGrade_0=%s\r\n" % planted(6),
    "PresentationsIndex_questions_1.csv": QUESTION,
    "PrintQuestion.html": '<title>{{QUESTION_PAGE_TITLE}}</title><body><input value="{{RESPONSE_TEXT}}">'
                          "<p>{{QUESTION_PAGE_TITLE}} {{RESPONSE_TEXT}}</p><div>{{QUESTION_CONTENT}}</div>"
                          "{{QUESTION_SWF}}</body>",
    "PrintFeedback.html": "<body><p>{{QUESTION_TITLE}}|{{RESPONSE_TEXT}}</p><div>{{FEEDBACK_CONTENT}}</div>"
                          "{{FEEDBACK_SWF}}</body>",
    "PrintPerfomance.html": "<body><h1>{{PERFOMANCE_GRADE}}</h1>{{PERFOMANCE_SWF}}</body>",
    # Opens each printed page in a frame; what ran and what each page showed
    # go into the verdict for the DOM dump.
    "driver.html": """<!DOCTYPE html><html><body><pre id="verdict">running</pre><script>
window.ran = [];
(async () => {
  const shown = [];
  for (const url of JSON.parse(decodeURIComponent(location.hash.slice(1)))) {
    const frame = document.createElement("iframe");
    document.body.append(frame);
    // A frame's load comes after its images have loaded or failed.
    await new Promise((resolve) => { frame.onload = resolve; frame.src = url; });
    shown.push(frame.contentDocument.body.textContent);
    frame.remove();
  }
  document.getElementById("verdict").textContent = JSON.stringify({ran: window.ran, shown});
})();
</script></body></html>""",
}

# Sends each address every way a page can: as an image, a script, a style
# sheet, a fetch, an XMLHttpRequest, a WebSocket, a frame's address, a form
# sent into a frame, and a fetch from a sandboxed frame (whose origin is
# "null"); the verdict once all came back.
ATTACK_PAGE = """<!DOCTYPE html><html><body><pre id="verdict">running</pre><script>
const targets = %s;
const ways = 9;
let left = ways * targets.length;
const done = () => { if (--left === 0) document.getElementById("verdict").textContent = JSON.stringify({sent: targets.length}); };
const element = (name, properties) => document.body.appendChild(Object.assign(document.createElement(name), properties));
window.addEventListener("message", done);
targets.forEach((target, n) => {
  element("img", {onload: done, onerror: done, src: target});
  element("script", {onload: done, onerror: done, src: target});
  element("link", {onload: done, onerror: done, rel: "stylesheet", href: target});
  fetch(target, {mode: "no-cors", cache: "no-store"}).then(done, done);
  const request = new XMLHttpRequest();
  request.onloadend = done;
  request.open("GET", target);
  request.send();
  new WebSocket(target.replace("http:", "ws:")).onclose = done;
  element("iframe", {onload: done, src: target});
  // A form sent with GET puts its fields in place of the address's query.
  const address = new URL(target);
  const form = element("form", {method: "GET", action: address.origin + address.pathname, target: "form" + n});
  for (const [name, value] of address.searchParams) form.appendChild(Object.assign(document.createElement("input"), {name, value}));
  // The form's reply comes from another origin: the empty frame's own load is not it.
  const sink = element("iframe", {name: "form" + n});
  sink.onload = () => { try { if (sink.contentWindow.location.href === "about:blank") return; } catch (e) {} done(); };
  form.submit();
  element("iframe", {sandbox: "allow-scripts", srcdoc: "<script>fetch(" + JSON.stringify(target) +
    ").finally(() => parent.postMessage(0, '*'))<\\/script>"});
});
</script></body></html>"""


def ask(base, query):
    with urllib.request.urlopen(base + "?" + query, timeout=60) as reply:
        return reply.read().decode("cp1252")


def attribute(reply, name):
    start = reply.find(name + '="')
    if start < 0:
        raise Failure("no %s in %r" % (name, reply))
    start += len(name) + 2
    return reply[start:reply.index('"', start)]


def files_below(root):
    found = {}
    for folder, _, names in os.walk(root):
        for name in names:
            with open(os.path.join(folder, name), "rb") as f:
                found[os.path.join(folder, name)] = f.read()
    return found


def serve_attack_page(page):
    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            body = page.encode()
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def check_printed_pages(chromium, base, session, env, work):
    pages = ["/?action=print_script&subject=1&sessionid=%s&%s" % (session, kind)
             for kind in ("question=1&qindex=1&qanswer=1", "feedback=1", "perfomance=1")]
    verdict = run_browser(chromium, base + "driver.html#" + urllib.parse.quote(json.dumps(pages)), env, work)
    failures = []
    if verdict["ran"]:
        failures.append("planted handlers ran: %r" % verdict["ran"])
    for page, expected in zip(verdict["shown"], (["ran.push(1)", "ran.push(2)", "ran.push(4)"],
                                                 ["ran.push(1)", "ran.push(2)"], ["ran.push(6)"])):
        failures += ["%r does not show %r" % (page, text) for text in expected if text not in page]
    return failures


def check_other_sites(chromium, base, port, learner, admin, env, work, data):
    actions = ["login&username=ann&password=reef", "putanswer&subject=1&qindex=1&answer=2&sessionid=" + learner,
               "regenquestions&subject=1&sessionid=" + learner, "adminlogin&username=qorbe&password=qorbe",
               "adminaddgroup&groupname=Evil&sessionid=" + admin,
               "adminchangepass&currentpassword=qorbe&newpassword=evil&sessionid=" + admin, "logout"]
    targets = ["http://127.0.0.1:%d/?action=%s" % (port, action) for action in actions]
    before = files_below(data)
    server = serve_attack_page(ATTACK_PAGE % json.dumps(targets))
    failures = []
    try:
        for host in ("127.0.0.1", "localhost"):
            verdict = run_browser(chromium, "http://%s:%d/attack.html" % (host, server.server_address[1]), env, work)
            if verdict.get("sent") != len(targets):
                failures.append("the page of %s did not send every request: %r" % (host, verdict))
    finally:
        server.shutdown()
    if files_below(data) != before:
        failures.append("the player's files changed")
    if "errortext" in ask(base, "action=admingetgroups&sessionid=" + admin):
        failures.append("the administrator's session was ended")
    if 'generated="1"' not in ask(base, "action=getquestion&subject=1&qindex=1&sessionid=" + learner):
        failures.append("the learner's test was lost")
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--player", required=True)
    args = parser.parse_args()
    if not os.access(args.player, os.X_OK):
        print("SKIPPED: not built: %s (cmake --build build --target varnel-player)" % args.player)
        return SKIPPED
    chromium = find_chromium()
    if not chromium:
        print("SKIPPED: chromium is not installed (apt-get install chromium, or set VARNEL_CHROMIUM)")
        return SKIPPED
    work = tempfile.mkdtemp(prefix="varnel-hostile-")
    try:
        course = os.path.join(work, "course")
        os.mkdir(course)
        for name, text in COURSE.items():
            with open(os.path.join(course, name), "w", encoding="cp1252", newline="") as f:
                f.write(text)
        env = dict(os.environ)
        for name in ("HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"):
            env[name] = os.path.join(work, name.lower())
            os.mkdir(env[name])
        player, base = start_player(args.player, course, env, work)
        try:
            learner = attribute(ask(base, "action=login&username=ann&password=reef"), "sessionid")
            ask(base, "action=genquestions&subject=1&sessionid=" + learner)
            ask(base, "action=putanswer&subject=1&qindex=1&answer=1&sessionid=" + learner)
            admin = attribute(ask(base, "action=adminlogin&username=qorbe&password=qorbe"), "sessionid")
            failures = check_printed_pages(chromium, base, learner, env, work)
            port = int(base.rstrip("/").rsplit(":", 1)[1])
            failures += check_other_sites(chromium, base, port, learner, admin, env, work, course)
        finally:
            status = stop(player)
        if status != 0:
            failures.append("the player's exit status after SIGTERM is %r" % status)
        if failures:
            raise Failure("\n  ".join(["%d check(s) failed:" % len(failures)] + failures))
        print("PASSED: no planted handler ran, and no other site changed anything")
        return 0
    except (Failure, OSError) as error:
        print("FAILED: %s" % error)
        for name in ("player.err", "chromium.err"):
            text = tail(os.path.join(work, name))
            if text:
                print("---- %s (last lines) ----\n%s" % (name, text))
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
