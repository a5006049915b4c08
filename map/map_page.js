// The map page's script. The program calls MessageReceived(text) with two numbers joined by
// a comma:
//   "-1,-1"     no position: the marker and the track are cleared;
//   "0,1"       one zoom step in;  "0,-1"  one zoom step out;
//   "lat,lon"   a position in decimal degrees (negative south and west): the marker moves
//               there, the track grows by it and the map centres on it.
// The page reaches the program through the web channel object `viewer`: ready() once this
// script takes calls, postMessage(text) for a text the program shows to the user.
//
// The map tiles come from OpenStreetMap. While none can be had (no network), a grid with
// the degrees of its lines stands for the map, a notice says so, and the coordinates are
// always written below the map.
(function () {
    "use strict";

    var texts = window.MAP_TEXTS || {};
    var DEFAULT_CENTRE = [37.4397, 127.1736];
    var DEFAULT_ZOOM = 15;
    var OFFLINE_AFTER_MS = 4000;

    var map = null;
    var marker = null;
    var track = null;
    var viewer = null;
    var position = null;
    var trackPoints = [];
    var tilesLoaded = 0;
    var offline = false;
    var zoomSteps = 0;  // net zoom steps asked for while there is no map

    function byId(id) {
        return document.getElementById(id);
    }

    function setText(id, text) {
        var element = byId(id);
        if (element) {
            element.textContent = text;
        }
    }

    function formatDegrees(value) {
        return value.toFixed(6);
    }

    function showCoordinates() {
        if (position) {
            setText("coords", formatDegrees(position[0]) + ", " + formatDegrees(position[1]));
        } else {
            setText("coords", texts.noPosition || "");
        }
    }

    function setOffline(value) {
        offline = value;
        document.body.classList.toggle("offline", value);
        setText("notice", value ? texts.offline || "" : "");
    }

    // Grid tiles under the map tiles: lines at the tile edges, the degrees of the top-left
    // corner written in.
    function createGridLayer() {
        var Grid = L.GridLayer.extend({
            createTile: function (coords) {
                var tile = document.createElement("canvas");
                var size = this.getTileSize();
                tile.width = size.x;
                tile.height = size.y;
                tile.className = "grid-tile";
                var context = tile.getContext("2d");
                context.fillStyle = "#1b1f23";
                context.fillRect(0, 0, size.x, size.y);
                context.strokeStyle = "#3a424b";
                context.lineWidth = 1;
                context.strokeRect(0.5, 0.5, size.x - 1, size.y - 1);
                context.strokeStyle = "#2a3037";
                context.beginPath();
                context.moveTo(size.x / 2 + 0.5, 0);
                context.lineTo(size.x / 2 + 0.5, size.y);
                context.moveTo(0, size.y / 2 + 0.5);
                context.lineTo(size.x, size.y / 2 + 0.5);
                context.stroke();
                var corner = map.unproject(coords.scaleBy(size), coords.z);
                context.fillStyle = "#7d8790";
                context.font = "9px Tahoma, 'DejaVu Sans', sans-serif";
                context.fillText(corner.lat.toFixed(4) + "\u00b0", 4, 12);
                context.fillText(corner.lng.toFixed(4) + "\u00b0", 4, 23);
                return tile;
            }
        });
        return new Grid({ zIndex: 0 });
    }

    function initMap() {
        if (typeof L === "undefined") {
            setOffline(true);  // no map script: the grid background stays
            return;
        }
        map = L.map("map", {
            zoomControl: false,
            attributionControl: false
        }).setView(DEFAULT_CENTRE, DEFAULT_ZOOM);
        L.control.zoom({
            zoomInTitle: texts.zoomIn || "+",
            zoomOutTitle: texts.zoomOut || "-"
        }).addTo(map);
        L.control.attribution({ prefix: false }).addTo(map);
        createGridLayer().addTo(map);

        var tiles = L.tileLayer("https://tile.openstreetmap.org/{z}/{x}/{y}.png", {
            maxZoom: 19,
            zIndex: 1,
            attribution: texts.attribution || "&copy; OpenStreetMap contributors"
        });
        tiles.on("tileload", function () {
            tilesLoaded += 1;
            setOffline(false);
        });
        tiles.on("tileerror", function () {
            if (tilesLoaded === 0) {
                setOffline(true);
            }
        });
        tiles.addTo(map);
        window.setTimeout(function () {
            if (tilesLoaded === 0) {
                setOffline(true);
            }
        }, OFFLINE_AFTER_MS);

        track = L.polyline([], { color: "#ff007f", weight: 3, opacity: 0.9 }).addTo(map);
        if (zoomSteps !== 0) {
            map.setZoom(map.getZoom() + zoomSteps);
            zoomSteps = 0;
        }
        if (position) {
            placePosition();
        }
    }

    function placePosition() {
        if (!map) {
            return;
        }
        if (!marker) {
            marker = L.marker(position, { keyboard: false, interactive: false }).addTo(map);
        } else {
            marker.setLatLng(position);
        }
        track.setLatLngs(trackPoints);
        map.setView(position, map.getZoom(), { animate: false });
    }

    function clearPosition() {
        position = null;
        trackPoints = [];
        if (marker) {
            marker.remove();
            marker = null;
        }
        if (track) {
            track.setLatLngs([]);
        }
        showCoordinates();
    }

    function zoom(step) {
        if (map) {
            if (step > 0) {
                map.zoomIn(1, { animate: false });
            } else {
                map.zoomOut(1, { animate: false });
            }
        } else {
            zoomSteps += step;
        }
    }

    function isNumberText(text) {
        return /^-?\d+(\.\d+)?$/.test(text);
    }

    window.MessageReceived = function (text) {
        var parts = String(text).split(",");
        if (parts.length !== 2 || !isNumberText(parts[0]) || !isNumberText(parts[1])) {
            return;
        }
        if (parts[0] === "-1" && parts[1] === "-1") {
            clearPosition();
            return;
        }
        if (parts[0] === "0" && (parts[1] === "1" || parts[1] === "-1")) {
            zoom(parts[1] === "1" ? 1 : -1);
            return;
        }
        var latitude = Number(parts[0]);
        var longitude = Number(parts[1]);
        if (Math.abs(latitude) > 90 || Math.abs(longitude) > 180) {
            return;
        }
        position = [latitude, longitude];
        trackPoints.push(position);
        showCoordinates();
        placePosition();
    };

    // Sends a text to the program, which shows it to the user.
    window.SendToProgram = function (text) {
        if (viewer) {
            viewer.postMessage(String(text));
        }
    };

    // What the page shows, for checks from the program's side.
    window.MapState = function () {
        return {
            leaflet: map !== null,
            marker: marker ? [marker.getLatLng().lat, marker.getLatLng().lng] : null,
            trackLength: trackPoints.length,
            tilesLoaded: tilesLoaded,
            zoom: map ? map.getZoom() : DEFAULT_ZOOM + zoomSteps,
            offline: offline,
            coordinates: byId("coords") ? byId("coords").textContent : "",
            notice: offline ? texts.offline || "" : ""
        };
    };

    function connectProgram() {
        if (typeof QWebChannel === "undefined" || typeof qt === "undefined" ||
            !qt.webChannelTransport) {
            return;  // opened outside the program
        }
        new QWebChannel(qt.webChannelTransport, function (channel) {
            viewer = channel.objects.viewer || null;
            if (viewer) {
                viewer.ready();
            }
        });
    }

    function start() {
        if (texts.title) {
            document.title = texts.title;
        }
        showCoordinates();
        initMap();
        connectProgram();
    }

    if (document.readyState === "loading") {
        document.addEventListener("DOMContentLoaded", start);
    } else {
        start();
    }
})();
