#!/usr/bin/env bash
# Installs the ActionScript compiler that the single-file Flash output runs, and Ruffle (the
# WebAssembly player that plays .swf files in a browser), into a tools folder outside the
# repository, then compiles the player tree resources/Flash/Vir3OZodudi into the web player
# resources/Vir3OZodudi.swf and the preview player resources/Flash/Preview/PreviewVir3OZodudi.swf
# (build products, ignored by git).
#
# Tools folder: ${ROTALUX_TOOLS_DIR:-$HOME/.cache/rotalux-tools}/flash
#   bin/mxmlc           the compiler wrapper (also reached through resources/Flash/compiler/mxmlc/bin/mxmlc)
#   flex-config.xml     its default configuration
#   ruffle/             Ruffle's self-hosted files (ruffle/ruffle.js and its .wasm files)
# Idempotent: a second run that finds everything in place does no network access and
# compiles nothing (a few hundred milliseconds). Needs java (17) and npm.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tools="${ROTALUX_TOOLS_DIR:-$HOME/.cache/rotalux-tools}/flash"
royale_version=0.9.12
ruffle_version=0.6.0

for program in java npm python3; do
  if ! command -v "$program" >/dev/null; then
    echo "install-flash-toolchain: $program not found; the Flash output cannot be compiled" >&2
    exit 1
  fi
done

mkdir -p "$tools"
# Two set-ups at once (two test runs) would race on the same files.
exec 9>"$tools/.lock"
flock 9

royale="$tools/royale/node_modules/@apache-royale/royale-js"
sdk_ok() { [[ -f $royale/royale-asjs/lib/mxmlc.jar && -f $royale/royale-asjs/js/lib/compc.jar ]]; }

# npm into a fresh folder that is renamed into place, so an interrupted download never
# leaves a half package that looks installed.
npm_install() {  # folder package@version
  local staging="$1.staging"
  rm -rf "$staging"
  mkdir -p "$staging"
  npm install --prefix "$staging" --no-audit --no-fund --no-save --loglevel=error "$2" >&2
  rm -rf "$1"
  mv "$staging" "$1"
}

if ! sdk_ok; then
  echo "install-flash-toolchain: installing the ActionScript compiler (npm, about 330 MB)" >&2
  npm_install "$tools/royale" "@apache-royale/royale-js@$royale_version"
  rm -f "$tools/playerglobal.swc"
fi

ruffle_package="$tools/ruffle-npm/node_modules/@ruffle-rs/ruffle"
if [[ ! -f $ruffle_package/ruffle.js ]]; then
  npm_install "$tools/ruffle-npm" "@ruffle-rs/ruffle@$ruffle_version"
fi
ln -sfn "ruffle-npm/node_modules/@ruffle-rs/ruffle" "$tools/ruffle"

java_quiet() {  # the JVM must not add lines to the compiler's error stream
  env -u JAVA_TOOL_OPTIONS -u _JAVA_OPTIONS -u JDK_JAVA_OPTIONS java "$@"
}

# The SDK's own playerglobal.swc lacks the flash.* classes; build a real one from the SDK's
# documentation of the player's classes.
if [[ ! -f $tools/playerglobal.swc ]]; then
  echo "install-flash-toolchain: building playerglobal.swc" >&2
  work="$tools/playerglobal-build"
  rm -rf "$work"
  mkdir -p "$work"
  cat >"$work/playerglobalc-config.xml" <<EOF
<royale-config>
    <as-root>$work/generated</as-root>
    <asdoc-root>$royale/royale-typedefs/airglobal/src/main/playerglobal</asdoc-root>
    <air>false</air>
</royale-config>
EOF
  cat >"$work/compile-as-config.xml" <<EOF
<flex-config>
    <compiler>
        <accessible>false</accessible>
        <debug>false</debug>
        <external-library-path append="false"/>
        <library-path append="false"/>
        <source-path>
            <path-element>$work/generated</path-element>
            <path-element>$royale/royale-typedefs/airglobal/src/main/royale</path-element>
        </source-path>
        <warn-no-constructor>false</warn-no-constructor>
        <define><name>COMPILE::JS</name><value>false</value></define>
        <define><name>COMPILE::SWF</name><value>true</value></define>
        <theme/>
    </compiler>
    <include-sources>
        <path-element>$work/generated</path-element>
        <path-element>$royale/royale-typedefs/airglobal/src/main/royale</path-element>
    </include-sources>
</flex-config>
EOF
  java_quiet -jar "$royale/royale-asjs/js/lib/compiler-playerglobalc.jar" +royalelib=externs -debug \
    -load-config="$work/playerglobalc-config.xml" >"$work/playerglobalc.log" 2>&1 ||
    { cat "$work/playerglobalc.log" >&2; exit 1; }
  java_quiet -jar "$royale/royale-asjs/js/lib/compc.jar" +royalelib=externs/frameworks -targets=SWF \
    -load-config="$work/compile-as-config.xml" -output="$work/playerglobal.swc" >"$work/compc.log" 2>&1 ||
    { tail -n 30 "$work/compc.log" >&2; exit 1; }
  mv "$work/playerglobal.swc" "$tools/playerglobal.swc"
  rm -rf "$work"
fi

tree_hash() {  # folder...: one hash of every file's path and content
  (cd "$repo" && find "$@" -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum) | sha256sum | cut -d' ' -f1
}

# The support library: mx.core.BitmapAsset, the base class of every embedded picture.
support_hash=$(tree_hash resources/Flash/support)
if [[ ! -f $tools/support.swc || "$(cat "$tools/support.stamp" 2>/dev/null)" != "$support_hash" ]]; then
  java_quiet -jar "$royale/royale-asjs/lib/compc.jar" -compiler.external-library-path="$tools/playerglobal.swc" \
    -source-path="$repo/resources/Flash/support/src" -include-sources="$repo/resources/Flash/support/src" \
    -output="$tools/support.swc" >"$tools/support.log" 2>&1 || { cat "$tools/support.log" >&2; exit 1; }
  echo "$support_hash" >"$tools/support.stamp"
fi

# Uncompressed output: the save strips the second, unused copy of every embedded picture and
# compresses the file itself. Warnings off: any line on the error stream fails a save.
cat >"$tools/flex-config.xml.new" <<EOF
<flex-config>
  <compiler>
    <external-library-path append="false">
      <path-element>$tools/playerglobal.swc</path-element>
    </external-library-path>
    <library-path append="false">
      <path-element>$tools/support.swc</path-element>
    </library-path>
    <theme/>
    <compress>false</compress>
    <show-actionscript-warnings>false</show-actionscript-warnings>
  </compiler>
  <target-player>11.7</target-player>
  <warnings>false</warnings>
</flex-config>
EOF
mv "$tools/flex-config.xml.new" "$tools/flex-config.xml"

mkdir -p "$tools/bin"
cat >"$tools/bin/mxmlc.new" <<EOF
#!/bin/sh
# mxmlc -compiler.source-path=DIR MAIN.as -output FILE.swf
# Compiles MAIN.as into FILE.swf; errors (and nothing else) go to the error stream.
exec env -u JAVA_TOOL_OPTIONS -u _JAVA_OPTIONS -u JDK_JAVA_OPTIONS java -XX:TieredStopAtLevel=1 -Xshare:auto \\
  -jar "$royale/royale-asjs/lib/mxmlc.jar" -load-config="$tools/flex-config.xml" "\$@"
EOF
chmod +x "$tools/bin/mxmlc.new"
mv "$tools/bin/mxmlc.new" "$tools/bin/mxmlc"

# The players: compiled when the player tree, the support library or the toolchain changed.
player_hash=$(echo "$royale_version $support_hash $(tree_hash resources/Flash/Vir3OZodudi)" | sha256sum | cut -d' ' -f1)
players="$tools/players"
if [[ ! -f $players/Vir3OZodudi.swf || "$(cat "$players/stamp" 2>/dev/null)" != "$player_hash" ]]; then
  echo "install-flash-toolchain: compiling the players" >&2
  mkdir -p "$players"
  rm -f "$players/Vir3OZodudi.swf" "$players/stamp"
  (cd "$repo/resources/Flash/Vir3OZodudi" &&
    "$tools/bin/mxmlc" -compiler.source-path=./src src/com/pelmora/web3d/Vir3OZodudi.as \
      -output "$players/Vir3OZodudi.swf" >"$players/compile.log" 2>"$players/compile.err")
  if [[ -s $players/compile.err || ! -f $players/Vir3OZodudi.swf ]]; then
    cat "$players/compile.err" >&2
    exit 1
  fi
  # The player embeds no pictures, so compressing is all that is left to do.
  python3 - "$players/Vir3OZodudi.swf" <<'EOF'
import sys, zlib
path = sys.argv[1]
data = open(path, 'rb').read()
if data[:3] == b'FWS':
    open(path, 'wb').write(b'CWS' + data[3:8] + zlib.compress(data[8:], 9))
EOF
  echo "$player_hash" >"$players/stamp"
fi

install_player() {  # target
  local target="$repo/$1"
  if ! cmp -s "$players/Vir3OZodudi.swf" "$target"; then
    mkdir -p "$(dirname "$target")"
    cp "$players/Vir3OZodudi.swf" "$target.tmp"
    mv "$target.tmp" "$target"
  fi
}
# The web player and the preview player are the same program: both read the data folder
# named by "target"; they differ only in where the outputs put them.
install_player resources/Vir3OZodudi.swf
install_player resources/Flash/Preview/PreviewVir3OZodudi.swf
