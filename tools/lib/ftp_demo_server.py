"""A local FTP server for the example: serves one directory to one user on 127.0.0.1.

usage: ftp_demo_server.py <root> <user>   (the password comes from the environment variable FTP_PASSWORD)

Binds a free port, prints it on the first line of standard output, and serves until it is terminated.
Downloads are throttled to about 1 MiB/s, so that a transfer of a few MiB reports progress.
"""
import logging
import os
import signal
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def main():
    root, user = sys.argv[1], sys.argv[2]
    logging.basicConfig(level=logging.WARNING)
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, os.environ["FTP_PASSWORD"], root, perm="elradfmwMT")

    class ThrottledTransfers(ThrottledDTPHandler):
        write_limit = 1024 * 1024

    class Handler(FTPHandler):
        dtp_handler = ThrottledTransfers

    Handler.authorizer = authorizer
    Handler.passive_ports = None
    server = FTPServer(("127.0.0.1", 0), Handler)
    # Terminated is a normal end: the server closes its sockets on the way out.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    print(server.address[1], flush=True)
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    main()
