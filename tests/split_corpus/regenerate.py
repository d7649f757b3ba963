#!/usr/bin/env python3
"""Writes the expected statements of the split corpus from the real clients.

Every script under pg/, mysql/ and sqlite/ is run by its family's own client
(psql, mariadb, the sqlite3 shell) against a throw-away server or a fresh
database file, and the statements are taken from what the server itself
received:
  pg      psql -f, on a server logging every statement (log_statement=all) to
          its jsonlog destination; the "statement: " messages of the run's
          application_name, in order.
  mysql   mariadb < script (its default mode, which strips comments), on a
          server whose general log is a table (log_output=TABLE); the
          'Query' rows of the run's connection, in the order written.
  sqlite  sqlite3 < script with .trace on; the traced statements.
Each script gets NAME.json beside it: {"client": ..., "script_sha256": ...,
"statements": [...]}, the digest telling the test that a script changed
since, the statements exactly as received (terminators, comments, white space and
line ends as that client passes them on; the test normalises both sides).

Before that, the dumps are taken afresh from the databases that
dump_sources/*.sql build: mysql/mariadb_dump.sql (mariadb-dump),
pg/pg_dump.sql (pg_dump, plain format, data as INSERTs: COPY data travels
beside the statements, not as one) and sqlite/sqlite_dump.sql (.dump).

Run by hand from anywhere after changing the corpus, then commit the
scripts and .json files that changed (the CI test only compares):
    python3 tests/split_corpus/regenerate.py            # every family
    python3 tests/split_corpus/regenerate.py sqlite pg  # some of them
It needs the PostgreSQL server, psql and pg_dump (15 or later, for jsonlog),
the MariaDB server, mariadb and mariadb-dump, and sqlite3. The servers are
started and stopped with tests/support/pg_server.sh and mariadb_server.sh.
A script that the client rejects (a statement failing) stops the run: the
corpus holds only scripts that run cleanly, so every statement reaches the
server.
"""

import glob
import hashlib
import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SUPPORT = os.path.join(HERE, "..", "support")
FAMILIES = ("pg", "mysql", "sqlite")


def run(args, check=True, **kwargs):
    result = subprocess.run(args, **kwargs)
    if check and result.returncode != 0:
        error = result.stderr or b""
        if isinstance(error, bytes):
            error = error.decode("utf-8", "replace")
        raise SystemExit(f"{' '.join(args)} failed ({result.returncode}):\n{error}")
    return result


def scripts_of(family):
    return sorted(glob.glob(os.path.join(HERE, family, "*.sql")))


def write_expected(script, client, statements):
    path = script[: -len(".sql")] + ".json"
    with open(script, "rb") as source:
        digest = hashlib.sha256(source.read()).hexdigest()
    with open(path, "w", encoding="utf-8", newline="\n") as out:
        json.dump({"client": client, "script_sha256": digest, "statements": statements}, out, ensure_ascii=False,
                  indent=1)
        out.write("\n")
    print(f"  {os.path.relpath(path, HERE)}: {len(statements)} statements")


def read_env(folder):
    env = {}
    with open(os.path.join(folder, "server.env"), encoding="utf-8") as lines:
        for line in lines:
            key, _, value = line.rstrip("\n").partition("=")
            env[key] = value
    return env


class Server:
    """One of the test fixtures' throw-away servers, stopped on leaving."""

    def __init__(self, script):
        self.script = os.path.join(SUPPORT, script)
        self.folder = tempfile.mkdtemp(prefix="tw-corpus-")
        os.chmod(self.folder, 0o755)

    def __enter__(self):
        run(["bash", self.script, "start", self.folder])
        self.env = read_env(self.folder)
        with open(os.path.join(self.folder, "home"), encoding="utf-8") as home:
            self.home = home.read().strip()
        return self

    def __exit__(self, *exc):
        run(["bash", self.script, "stop", self.folder], check=False)
        for folder in {getattr(self, "home", self.folder), self.folder}:
            shutil.rmtree(folder, ignore_errors=True)


# ---- SQLite -----------------------------------------------------------------

# A line the shell reads as ";": "go" or "/" alone, blanks and comments after.
TERMINATOR_LINE = re.compile(r"[ \t\r]*(?:[gG][oO]|/)[ \t\r]*(?:--[^\n]*|(?:/\*[^\n]*?\*/[ \t\r]*)*)(?:\n|$)")


def split_trace(trace, script):
    """The shell prints each statement and ";\\n", and a statement may hold
    ";\\n" itself (a trigger body), so the cuts are checked against the
    script: a statement is the shortest piece that stands in the script
    verbatim, followed there by its ";", a terminator line (which the shell
    sends as ";") or the end, and that SQLite takes as complete."""
    statements = []
    cursor = 0
    rest = trace
    while rest:
        end = 0
        while True:
            end = rest.find(";\n", end)
            if end < 0:
                raise SystemExit(f"trace does not match the script near: {rest[:80]!r}")
            piece = rest[:end]
            at = script.find(piece, cursor)
            follow = script[at + len(piece):] if at >= 0 else ";"
            ends = follow.startswith(";") or not follow.strip() or TERMINATOR_LINE.match(follow)
            if at >= 0 and ends and sqlite3.complete_statement(piece + ";"):
                statements.append(piece)
                cursor = at + len(piece)
                rest = rest[end + 2:]
                break
            end += 2
    return statements


def regenerate_sqlite():
    print("sqlite")
    version = run(["sqlite3", "--version"], capture_output=True, text=True).stdout.split()[0]
    with tempfile.TemporaryDirectory() as folder:
        database = os.path.join(folder, "db")
        with open(os.path.join(HERE, "dump_sources", "sqlite.sql"), "rb") as source:
            run(["sqlite3", "-bail", "-batch", database], stdin=source)
        dump = run(["sqlite3", database, ".dump"], capture_output=True, text=True).stdout
    with open(os.path.join(HERE, "sqlite", "sqlite_dump.sql"), "w", encoding="utf-8", newline="\n") as out:
        out.write(dump)
    for script in scripts_of("sqlite"):
        with tempfile.TemporaryDirectory() as folder:
            trace = os.path.join(folder, "trace.txt")
            with open(script, "rb") as source:
                run(["sqlite3", "-bail", "-batch", "-cmd", f".trace {trace}", os.path.join(folder, "db")],
                    stdin=source, stdout=subprocess.DEVNULL)
            with open(trace, encoding="utf-8", newline="") as traced:
                text = traced.read()
        with open(script, encoding="utf-8", newline="") as source:
            original = source.read()
        # The shell reads the script line by line and drops each line's CR.
        if "\r" not in text:
            original = original.replace("\r\n", "\n")
        statements = split_trace(text, original)
        write_expected(script, f"sqlite3 {version}", statements)


# ---- PostgreSQL -------------------------------------------------------------

def regenerate_pg():
    print("pg")
    with Server("pg_server.sh") as server:
        env = server.env
        bindir = os.path.dirname(env["CLIENT"])
        base = dict(os.environ, PGPASSWORD=env["PASSWORD"], PGHOST=env["HOST"], PGPORT=env["PORT"],
                    PGUSER=env["USER"])

        def psql(database, *args, app="corpus"):
            return run([env["CLIENT"], "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", database, *args],
                       env=dict(base, PGAPPNAME=app), capture_output=True, text=True)

        psql("postgres", "-c", "ALTER SYSTEM SET logging_collector = on",
             "-c", "ALTER SYSTEM SET log_destination = 'jsonlog'",
             "-c", "ALTER SYSTEM SET log_statement = 'all'",
             "-c", "ALTER SYSTEM SET log_filename = 'corpus.log'")
        data = os.path.join(server.home, "data")
        restart = [os.path.join(bindir, "pg_ctl"), "-D", data, "-w", "-l", os.path.join(server.home, "server.log"),
                   "restart"]
        if os.geteuid() == 0:
            restart = ["runuser", "-u", "postgres", "--"] + restart
        run(restart, stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        log = os.path.join(data, "log", "corpus.json")
        version = psql("postgres", "-A", "-t", "-c", "SHOW server_version").stdout.split()[0]

        psql("postgres", "-c", "CREATE DATABASE dump_source")
        psql("dump_source", "-f", os.path.join(HERE, "dump_sources", "pg.sql"))
        # A fixed \\restrict key where pg_dump writes one, so the dump only
        # changes when the database does.
        dump_command = [os.path.join(bindir, "pg_dump"), "--inserts", "--no-owner", "-d", "dump_source"]
        if "--restrict-key" in run(dump_command[:1] + ["--help"], capture_output=True, text=True).stdout:
            dump_command.append("--restrict-key=corpus")
        dump = run(dump_command, env=base, capture_output=True, text=True).stdout
        with open(os.path.join(HERE, "pg", "pg_dump.sql"), "w", encoding="utf-8", newline="\n") as out:
            out.write(dump)

        for number, script in enumerate(scripts_of("pg")):
            name = os.path.basename(script)[: -len(".sql")]
            database = f"corpus_{number}"
            app = f"corpus:{name}"
            psql("postgres", "-c", f"CREATE DATABASE {database}")
            result = psql(database, "-f", script, app=app)
            if result.stderr.strip():
                print(result.stderr, file=sys.stderr)
            marker = f"SELECT 'end of {name}'"
            psql(database, "-c", marker, app=app + ":end")
            statements = None
            for _ in range(100):
                records = []
                if os.path.exists(log):
                    with open(log, encoding="utf-8") as lines:
                        records = [json.loads(line) for line in lines if line.strip()]
                if any(r.get("application_name") == app + ":end" for r in records):
                    statements = [r["message"][len("statement: "):] for r in records
                                  if r.get("application_name") == app
                                  and r.get("message", "").startswith("statement: ")]
                    break
                time.sleep(0.1)
            if statements is None:
                raise SystemExit(f"{name}: the server's log never showed the run")
            write_expected(script, f"psql {version}", statements)


# ---- MariaDB ----------------------------------------------------------------

def unescape_log(text):
    """The general log's text column holds three-byte UTF-8 at most, and the
    server writes each four-byte character (an emoji) into it as the text
    \\xF0\\x9F...: those are turned back into the character."""
    def character(match):
        try:
            return bytes.fromhex(match.group(0).replace("\\x", "")).decode("utf-8")
        except UnicodeDecodeError:
            return match.group(0)
    return re.sub(r"\\x[Ff][0-4](?:\\x[89ABab][0-9A-Fa-f]){3}", character, text)


def regenerate_mysql():
    print("mysql")
    with Server("mariadb_server.sh") as server:
        env = server.env
        connect = ["--no-defaults", f"--socket={env['SOCKET']}", "-u", env["USER"], f"--password={env['PASSWORD']}"]

        def mariadb(database, *args, stdin=None):
            return run([env["CLIENT"], *connect, "-N", "-B", *args, database], stdin=stdin,
                       capture_output=True, text=stdin is None)

        mariadb("mysql", "-e", "SET GLOBAL log_output = 'TABLE'; SET GLOBAL general_log = 1")
        version = mariadb("mysql", "-e", "SELECT VERSION()").stdout.strip()

        mariadb("mysql", "-e", "CREATE DATABASE dump_source")
        with open(os.path.join(HERE, "dump_sources", "mysql.sql"), "rb") as source:
            # --comments: the bodies keep their comments, as a tool that sends
            # the text as it stands leaves them.
            mariadb("dump_source", "--default-character-set=utf8mb4", "--comments", stdin=source)
        dump_tool = os.path.join(os.path.dirname(env["CLIENT"]), "mariadb-dump")
        dump = run([dump_tool, *connect, "--routines", "--triggers", "--events", "--skip-dump-date", "dump_source"],
                   capture_output=True, text=True).stdout
        with open(os.path.join(HERE, "mysql", "mariadb_dump.sql"), "w", encoding="utf-8", newline="\n") as out:
            out.write(dump)

        for number, script in enumerate(scripts_of("mysql")):
            name = os.path.basename(script)[: -len(".sql")]
            database = f"corpus_{number}"
            mariadb("mysql", "-e", f"CREATE DATABASE {database}")
            with open(script, "rb") as source:
                mariadb(database, "--default-character-set=utf8mb4", stdin=source)
            # The CSV log table reads back in the order it was written.
            rows = mariadb("mysql", "-e", (
                "SELECT HEX(argument) FROM mysql.general_log WHERE command_type = 'Query' AND thread_id IN "
                "(SELECT thread_id FROM mysql.general_log WHERE command_type = 'Connect' "
                f"AND argument LIKE '% on {database} %')")).stdout.split()
            statements = [unescape_log(bytes.fromhex(row).decode("utf-8")) for row in rows]
            write_expected(script, f"mariadb {version}", statements)


def main():
    wanted = sys.argv[1:] or list(FAMILIES)
    for family in wanted:
        if family not in FAMILIES:
            raise SystemExit(f"unknown family {family}; choose from {', '.join(FAMILIES)}")
    for family in wanted:
        globals()[f"regenerate_{family}"]()


if __name__ == "__main__":
    main()
