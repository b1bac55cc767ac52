#!/usr/bin/env python3
"""Latency of valid calls to orvane-brimlow-web while hostile local clients hold connections.

    bench/hostile_bridge.py build/orvane-brimlow-web [--attack crowd] [--hostile 500] [--calls 50]

Starts the program, starts the attack in a process of its own (so that the timed client never
waits for the attackers' interpreter lock, only for the server), then times --calls calls of
main.App.GetPlatform, each on a new connection, one after another. A call that gets no answer within --timeout seconds counts
as failed. Prints one table row. The attacks (whichever connection the server drops is opened
again at once):
  crowd        --hostile connections without the token: half send nothing, half trickle a
               request head one byte a second
  blank-lines  --hostile connections without the token, each sending empty lines ("\r\n") as
               fast as it can
  slow-bodies  --hostile connections with the token, each declaring a body of 100,000 bytes
               and sending one byte of it every 2 s
"""

import argparse
import http.client
import json
import multiprocessing
import re
import resource
import selectors
import socket
import statistics
import subprocess
import threading
import time


def hostile_crowd(port, count, stop, opened):
    head = b"GET /events HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nX-Pad: %s\r\n\r\n" % (port, b"a" * 4000)
    conns = [None] * count
    sent = [0] * count
    while not stop.is_set():
        live = 0
        for i in range(count):
            c = conns[i]
            trickles = i % 2 == 1
            if c is not None:
                gone = False
                try:
                    data = c.recv(4096, socket.MSG_DONTWAIT)
                    gone = True  # an answer (a refusal) or the end
                except BlockingIOError:
                    pass
                except OSError:
                    gone = True
                if not gone and trickles:
                    try:
                        c.send(head[sent[i] % len(head):sent[i] % len(head) + 1])
                        sent[i] += 1
                    except OSError:
                        gone = True
                if gone:
                    c.close()
                    conns[i] = c = None
                    opened[1] += 1
            if c is None:
                try:
                    c = socket.create_connection(("127.0.0.1", port), timeout=5)
                    c.setblocking(False)
                    conns[i] = c
                    sent[i] = 0
                except OSError:
                    conns[i] = None
            if conns[i] is not None:
                live += 1
        opened[0] = live
        stop.wait(1.0)
    for c in conns:
        if c is not None:
            c.close()


def blank_line_flood(port, stop, opened):
    lines = b"\r\n" * 32768
    while not stop.is_set():
        try:
            c = socket.create_connection(("127.0.0.1", port), timeout=5)
        except OSError:
            stop.wait(0.01)
            continue
        opened[0] += 1
        try:
            while not stop.is_set():
                c.sendall(lines)
        except OSError:
            opened[1] += 1  # dropped by the server
        finally:
            c.close()


def slow_bodies(port, token, count, stop, opened):
    head = (b"POST /call HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nAuthorization: Bearer %s\r\n"
            b"Content-Type: application/json\r\nContent-Length: 100000\r\n\r\n"
            % (port, token.encode()))
    conns = [None] * count
    while not stop.is_set():
        live = 0
        for i in range(count):
            c = conns[i]
            if c is not None:
                try:
                    c.recv(4096, socket.MSG_DONTWAIT)
                    gone = True  # an answer (a refusal) or the end
                except BlockingIOError:
                    gone = False
                except OSError:
                    gone = True
                if not gone:
                    try:
                        c.send(b"x")
                    except OSError:
                        gone = True
                if gone:
                    c.close()
                    conns[i] = c = None
                    opened[1] += 1
            if c is None:
                try:
                    c = socket.create_connection(("127.0.0.1", port), timeout=5)
                    c.sendall(head)
                    c.setblocking(False)
                    conns[i] = c
                except OSError:
                    conns[i] = None
            if conns[i] is not None:
                live += 1
        opened[0] = live
        stop.wait(2.0)
    for c in conns:
        if c is not None:
            c.close()


def attack(kind, port, token, count, stop, opened):
    """Runs one attack until `stop` is set: in the child process, its connections on threads."""
    if kind == "crowd":
        crowd = [threading.Thread(target=hostile_crowd, args=(port, count, stop, opened))]
    elif kind == "slow-bodies":
        crowd = [threading.Thread(target=slow_bodies, args=(port, token, count, stop, opened))]
    else:
        crowd = [threading.Thread(target=blank_line_flood, args=(port, stop, opened))
                 for _ in range(count)]
    for t in crowd:
        t.start()
    for t in crowd:
        t.join()


def call(port, token, timeout):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    body = json.dumps({"name": "main.App.GetPlatform", "args": []})
    start = time.perf_counter()
    try:
        conn.request("POST", "/call", body, {"Authorization": "Bearer " + token,
                                              "Content-Type": "application/json"})
        res = conn.getresponse()
        res.read()
        ok = res.status == 200
    except OSError:
        ok = False
    finally:
        conn.close()
    return ok, (time.perf_counter() - start) * 1000


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("program")
    ap.add_argument("--attack", choices=["crowd", "blank-lines", "slow-bodies"], default="crowd")
    ap.add_argument("--hostile", type=int, default=500)
    ap.add_argument("--calls", type=int, default=50)
    ap.add_argument("--timeout", type=float, default=10.0)
    ap.add_argument("--label", default="")
    args = ap.parse_args()

    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, 16384), hard))
    web = subprocess.Popen([args.program], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                           text=True)
    try:
        m = re.match(r"http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]+)", web.stdout.readline())
        port, token = int(m.group(1)), m.group(2)
        stop = multiprocessing.Event()
        opened = multiprocessing.Array("q", 2, lock=False)
        crowd = []
        if args.hostile:
            crowd.append(multiprocessing.Process(
                target=attack, args=(args.attack, port, token, args.hostile, stop, opened)))
        for t in crowd:
            t.start()
        if crowd:
            while opened[0] < (1 if args.attack == "blank-lines" else args.hostile):
                time.sleep(0.1)
            time.sleep(2.0)  # past the first drops and re-opens
        times, failed = [], 0
        for _ in range(args.calls):
            ok, ms = call(port, token, args.timeout)
            if ok:
                times.append(ms)
            else:
                failed += 1
        stop.set()
        for t in crowd:
            t.join()
        times.sort()
        def pct(p):
            return times[min(len(times) - 1, int(p * len(times)))] if times else float("nan")
        print(f"| {args.label} | {args.attack} | {args.hostile} | {len(times)}/{args.calls} | "
              f"{statistics.median(times) if times else float('nan'):.1f} | {pct(0.95):.1f} | "
              f"{times[-1] if times else float('nan'):.1f} |")
    finally:
        web.terminate()
        web.wait()


if __name__ == "__main__":
    main()
