#!/usr/bin/python3
"""Exits 0 when the X server of display number argv[1] on this machine accepts a client: it opens
the display's socket (the abstract one first, as X clients do, then the file) and sends the
connection setup; the server's first reply byte is 1 when it lets the client in."""
import socket
import struct
import sys


def answers(address):
    try:
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as connection:
            connection.settimeout(30)
            connection.connect(address)
            # Little-endian client, protocol 11.0, no authorisation.
            connection.sendall(struct.pack("<cxHHHHxx", b"l", 11, 0, 0, 0))
            reply = connection.recv(1)
            return reply == b"\x01"
    except OSError:
        return False


number = sys.argv[1]
path = "/tmp/.X11-unix/X" + number
sys.exit(0 if answers("\0" + path) or answers(path) else 1)
