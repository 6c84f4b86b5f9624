"""FTP server for the tests: one user on a loopback address and a free port.

Prints "PORT <number>" on standard output once it accepts connections, then serves until it is killed.
Run with the system's Python (/usr/bin/python3, Debian's python3-pyftpdlib).
"""
import argparse
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--data-bytes-per-second", type=int, default=0,
                        help="limit of each data connection in both directions; 0 for none")
    args = parser.parse_args()

    logging.basicConfig(level=logging.WARNING, stream=sys.stderr)

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")

    class Handler(FTPHandler):
        pass

    Handler.authorizer = authorizer
    # pyftpdlib holds back a 530 for 3 s by default, as long as a client's wait for a reply piece.
    Handler.auth_failed_timeout = 0.1
    if args.data_bytes_per_second > 0:
        class Throttled(ThrottledDTPHandler):
            read_limit = args.data_bytes_per_second
            write_limit = args.data_bytes_per_second
        Handler.dtp_handler = Throttled

    server = FTPServer((args.host, 0), Handler)
    print("PORT %d" % server.socket.getsockname()[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
