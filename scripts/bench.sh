#!/usr/bin/env bash
# Builds the release benchmarks and runs each of them; every figure is printed as "name: value unit".
# Beside them runs Debian's nginx, on loopback only, as the yardstick that the end-to-end transfer figures are
# compared with (a plain PUT of the same bytes); it is stopped when this script ends, however it ends.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh bench

nginx_dir=$PWD/build/bench/nginx
nginx_pid=
stop_nginx() {
  if [ -n "$nginx_pid" ] && kill -0 "$nginx_pid" 2>/dev/null; then
    kill -TERM "$nginx_pid" 2>/dev/null || true
    # The master stops its worker before it exits itself.
    for _ in $(seq 50); do kill -0 "$nginx_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
  fi
  nginx_pid=
}
trap stop_nginx EXIT
trap 'exit 130' INT TERM

# Two distinct free ports on loopback.
free_ports() {
  python3 -c 'import socket
held = [socket.socket() for _ in range(2)]
for s in held: s.bind(("127.0.0.1", 0))
print(*(s.getsockname()[1] for s in held))'
}

# A configuration of our own in the build folder: nothing of /etc/nginx is read and nothing else is written.
start_nginx() {
  rm -rf "$nginx_dir"
  mkdir -p "$nginx_dir/root" "$nginx_dir/temp"
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 \
    -keyout "$nginx_dir/key.pem" -out "$nginx_dir/cert.pem" 2>/dev/null
  local http_port https_port user_line=
  read -r http_port https_port < <(free_ports)
  if [ "$(id -u)" = 0 ]; then
    # The worker drops to an unprivileged user; only its two folders are its own.
    user_line='user nobody nogroup;'
    chown nobody:nogroup "$nginx_dir/root" "$nginx_dir/temp"
  fi
  cat >"$nginx_dir/nginx.conf" <<EOF
daemon off;
worker_processes 1;
$user_line
pid $nginx_dir/nginx.pid;
error_log $nginx_dir/error.log warn;
events { worker_connections 64; }
http {
  access_log off;
  # The uploaded body is written here first and then renamed into the root: same file system, as for a receiver.
  client_body_temp_path $nginx_dir/temp;
  proxy_temp_path $nginx_dir/temp/proxy;
  fastcgi_temp_path $nginx_dir/temp/fastcgi;
  uwsgi_temp_path $nginx_dir/temp/uwsgi;
  scgi_temp_path $nginx_dir/temp/scgi;
  client_max_body_size 8g;
  root $nginx_dir/root;
  server {
    listen 127.0.0.1:$http_port;
    location / { dav_methods PUT; }
  }
  server {
    listen 127.0.0.1:$https_port ssl;
    ssl_certificate $nginx_dir/cert.pem;
    ssl_certificate_key $nginx_dir/key.pem;
    location / { dav_methods PUT; }
  }
}
EOF
  nginx -p "$nginx_dir" -c "$nginx_dir/nginx.conf" -e "$nginx_dir/error.log" &
  nginx_pid=$!
  for _ in $(seq 100); do
    if curl -s -o /dev/null "http://127.0.0.1:$http_port/" && curl -sk -o /dev/null "https://127.0.0.1:$https_port/"; then
      break
    fi
    kill -0 "$nginx_pid" 2>/dev/null || { echo "nginx did not start: $(cat "$nginx_dir/error.log")" >&2; return 1; }
    sleep 0.1
  done
  # Every listening socket of nginx must be on loopback.
  if ss -Htlnp | grep "pid=$nginx_pid," | awk '{print $4}' | grep -v '^127\.0\.0\.1:' | grep -q .; then
    echo "nginx listens beyond 127.0.0.1" >&2
    return 1
  fi
  export TEMBREL_BENCH_NGINX_HTTP="http://127.0.0.1:$http_port"
  export TEMBREL_BENCH_NGINX_HTTPS="https://127.0.0.1:$https_port"
  export TEMBREL_BENCH_NGINX_ROOT="$nginx_dir/root"
}

start_nginx
status=0
for b in build/bench/bench_*; do
  [ -x "$b" ] || continue
  case "$b" in
    # The send intake's screen and the Windows program under Wine (with the Windows folder of
    # scripts/build-windows.sh) need an X screen.
    */bench_send_intake | */bench_wine_receive) xvfb-run --auto-servernum "$b" || status=1 ;;
    *) "$b" || status=1 ;;
  esac
done
exit "$status"
