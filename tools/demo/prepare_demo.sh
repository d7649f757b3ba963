#!/usr/bin/env bash
# Prepares a run folder for the demo: the demo database (demo.db, from
# demo_database.sql), a portable Tarvon.ini that registers it as the SQLite
# server "Demo" and opens session connections at start, and a session with one
# query window on it holding a first query. What exists already is kept, with
# whatever the user changed.
#
#     prepare_demo.sh <run folder>
#
# The run command (tools/run_tarvon.sh) calls it for the program's own folder;
# the road demo for a temporary one.
set -euo pipefail
# What is made here is the user's alone, as the program's own files are.
umask 077

if [[ $# -ne 1 || ! -d $1 ]]; then
    echo "usage: $0 <existing run folder>" >&2
    exit 2
fi
run_dir="$(cd "$1" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
if [[ $run_dir == *,* ]]; then
    # A server registration keeps its fields apart with commas, so the demo
    # database's path may not hold one.
    echo "The run folder's path holds a comma ($run_dir): choose another." >&2
    exit 1
fi

demo_db="$run_dir/demo.db"
if [[ ! -s $demo_db ]]; then
    # Built aside and renamed, so an interrupted first run leaves no half database.
    rm -f "$demo_db.tmp"
    sqlite3 -bail "$demo_db.tmp" <"$here/demo_database.sql"
    mv "$demo_db.tmp" "$demo_db"
fi

ini="$run_dir/Tarvon.ini"
if [[ ! -e $ini ]]; then
    printf '[Main]\nLastServerType=14\n\n[Main\\14]\n@=Demo\nDemo=%s,,,0\n\n[Options\\General]\nOpenSessionConnections=1\n' \
        "$demo_db" >"$ini.tmp"
    mv "$ini.tmp" "$ini"
fi

session="$run_dir/Tarvon Default SessionU.state"
if [[ ! -e $session ]]; then
    cat >"$session.tmp" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<WORKSPACE>
 <DOCUMENTS>
  <DOCUMENT type="Editor">
   <CONNECTION type="14" name="Demo"/>
   <SCRIPTS>
    <SCRIPT name="Demo" f="3">
     <TEXT>-- The demo shop. Run the query with F5 or Ctrl+E.
SELECT c.name, c.city, count(o.order_id) AS orders
  FROM customers c
  LEFT JOIN orders o ON o.customer_id = c.customer_id
 GROUP BY c.customer_id
 ORDER BY orders DESC
 LIMIT 50;</TEXT>
    </SCRIPT>
   </SCRIPTS>
   <ACTIVE>1</ACTIVE>
  </DOCUMENT>
 </DOCUMENTS>
</WORKSPACE>
XML
    mv "$session.tmp" "$session"
fi
