#include "bridge/bridge_script.h"

#include "base/json_text.h"
#include "base/text_case.h"

namespace orvane {

namespace {

// Kept as one piece of plain JavaScript (no build step of its own) that the page's bundle never
// sees: the page reaches it only through window.go and window.runtime.
constexpr std::string_view kRuntime = R"JS(
  const source = new EventSource("/events");
  const listeners = new Map();
  const hooked = new Set();
  // A call waits until the event stream has connected once: a scan of a small folder ends in
  // milliseconds, and its final events must not be sent before the page listens.
  let isConnected = false;
  const connected = new Promise((resolve) => {
    source.addEventListener("open", resolve, { once: true });
    source.addEventListener("error", resolve, { once: true });
  }).then(() => {
    isConnected = true;
  });
  const dispatch = (name, data) => {
    let args;
    try {
      args = JSON.parse(data);
    } catch (e) {
      console.error("bridge: unreadable event", name, e);
      return;
    }
    for (const callback of [...(listeners.get(name) || [])]) {
      try {
        callback(...args);
      } catch (e) {
        console.error(e);
      }
    }
  };
  const hook = (name) => {
    if (hooked.has(name)) return;
    hooked.add(name);
    source.addEventListener(name, (e) => dispatch(name, e.data));
  };
  source.addEventListener(CLIPBOARD, (e) => {
    let text;
    try {
      [text] = JSON.parse(e.data);
    } catch {
      return;
    }
    const fallback = () => {
      const area = document.createElement("textarea");
      area.value = text;
      area.style.position = "fixed";
      area.style.opacity = "0";
      document.body.append(area);
      area.select();
      try {
        document.execCommand("copy");
      } finally {
        area.remove();
      }
    };
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(text).catch(fallback);
    } else {
      fallback();
    }
  });
  const call = async (name, args) => {
    // Once connected, the request leaves within the caller's own turn: an await, even on a
    // settled promise, would let the page draw first and send it only afterwards.
    if (!isConnected) await connected;
    let response;
    try {
      response = await fetch("/call", {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ name, args }),
      });
    } catch (e) {
      throw String((e && e.message) || e);
    }
    let body;
    try {
      body = await response.json();
    } catch {
      throw "bridge: HTTP " + response.status;
    }
    if (body && Object.prototype.hasOwnProperty.call(body, "error")) throw body.error;
    return body ? body.result : null;
  };
  const go = window.go || {};
  for (const full of METHODS) {
    const [pkg, object, method] = full.split(".");
    ((go[pkg] ??= {})[object] ??= {})[method] = (...args) => call(full, args);
  }
  window.go = go;
  window.runtime = Object.assign(window.runtime || {}, {
    EventsOn(name, callback) {
      hook(name);
      let set = listeners.get(name);
      if (!set) listeners.set(name, (set = new Set()));
      const entry = (...args) => callback(...args);
      set.add(entry);
      return () => {
        set.delete(entry);
      };
    },
    EventsOff(name) {
      listeners.delete(name);
    },
  });
  // The token has become a cookie; keep it out of the address bar and the history.
  if (new URLSearchParams(location.search).has("token")) {
    history.replaceState(null, "", location.pathname + location.hash);
  }
)JS";

// "</script" inside the script would end it early; "<\/" means the same to JavaScript.
std::string escapeForScriptTag(std::string text) {
  for (size_t pos = 0; (pos = text.find("</", pos)) != std::string::npos; pos += 3) {
    text.replace(pos, 2, "<\\/");
  }
  return text;
}

}  // namespace

std::string BridgeScript(const std::vector<std::string>& methodNames) {
  std::string methods = "[";
  for (size_t i = 0; i < methodNames.size(); ++i) {
    if (i) methods += ", ";
    AppendJsonString(methods, methodNames[i]);
  }
  methods += "]";
  std::string clipboard;
  AppendJsonString(clipboard, kClipboardEvent);

  std::string script = "(() => {\n  \"use strict\";\n  const METHODS = " + methods +
                       ";\n  const CLIPBOARD = " + clipboard + ";";
  script += kRuntime;
  script += "})();\n";
  return escapeForScriptTag(std::move(script));
}

std::string InjectScript(std::string_view html, std::string_view script) {
  std::string tag = "<script>" + std::string(script) + "</script>";
  size_t at = std::string_view::npos;
  // Right after the opening <head ...>: before every script of the page.
  for (size_t from = 0; from < html.size();) {
    size_t head = FindIgnoringAsciiCase(html.substr(from), "<head");
    if (head == std::string_view::npos) break;
    head += from;
    char next = head + 5 < html.size() ? html[head + 5] : '\0';
    if (next == '>' || next == ' ' || next == '\t' || next == '\n' || next == '\r') {
      size_t close = html.find('>', head);
      if (close != std::string_view::npos) at = close + 1;
      break;
    }
    from = head + 5;  // "<header" and the like
  }
  if (at == std::string_view::npos) at = FindIgnoringAsciiCase(html, "<script");
  if (at == std::string_view::npos) at = FindIgnoringAsciiCase(html, "</body");
  if (at == std::string_view::npos) at = html.size();
  std::string out;
  out.reserve(html.size() + tag.size());
  out.append(html.substr(0, at));
  out += tag;
  out.append(html.substr(at));
  return out;
}

}  // namespace orvane
