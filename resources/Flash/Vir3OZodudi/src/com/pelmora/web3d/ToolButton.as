package com.pelmora.web3d
{
	import flash.display.Graphics;
	import flash.display.Sprite;

	/** A 32 × 32 toolbar button with a drawn icon; a selected button looks pressed. */
	public class ToolButton extends Sprite
	{
		public static const SIZE:int = 32;

		public static const AUTO_ROTATE:String = "autoRotate";
		public static const MANUAL_ROTATE:String = "manualRotate";
		public static const MAGNIFIER:String = "magnifier";
		public static const MUSIC:String = "music";
		public static const FULL_SCREEN:String = "fullScreen";
		public static const ABOUT:String = "about";

		public var kind:String;
		public var tip:String;
		private var selected:Boolean = false;
		private var hovered:Boolean = false;
		/** A crossed-out icon: the music is off. */
		private var off:Boolean = false;

		public function ToolButton(kind:String, tip:String)
		{
			this.kind = kind;
			this.tip = tip;
			buttonMode = true;
			useHandCursor = true;
			mouseChildren = false;
			redraw();
		}

		public function setSelected(selected:Boolean):void
		{
			this.selected = selected;
			redraw();
		}

		public function setOff(off:Boolean):void
		{
			this.off = off;
			redraw();
		}

		public function setHovered(hovered:Boolean):void
		{
			this.hovered = hovered;
			redraw();
		}

		private function redraw():void
		{
			var g:Graphics = graphics;
			g.clear();
			g.lineStyle(1, selected ? 0x3a5a7a : 0x7a8ea2);
			g.beginFill(selected ? 0xb8cde0 : (hovered ? 0xf4f8fc : 0xe4edf8));
			g.drawRoundRect(0, 0, SIZE, SIZE, 8, 8);
			g.endFill();
			g.lineStyle(2, 0x24405c);
			var c:Number = SIZE / 2;
			switch (kind)
			{
				case AUTO_ROTATE:
					drawArc(g, c, c, 9, 40, 320);
					g.beginFill(0x24405c);
					g.moveTo(c + 5, c - 12);
					g.lineTo(c + 12, c - 7);
					g.lineTo(c + 4, c - 3);
					g.endFill();
					break;
				case MANUAL_ROTATE:
					g.moveTo(7, c);
					g.lineTo(SIZE - 7, c);
					g.moveTo(12, c - 5);
					g.lineTo(7, c);
					g.lineTo(12, c + 5);
					g.moveTo(SIZE - 12, c - 5);
					g.lineTo(SIZE - 7, c);
					g.lineTo(SIZE - 12, c + 5);
					break;
				case MAGNIFIER:
					g.drawCircle(c - 3, c - 3, 7);
					g.moveTo(c + 2, c + 2);
					g.lineTo(c + 10, c + 10);
					break;
				case MUSIC:
					g.moveTo(c - 4, c + 7);
					g.lineTo(c - 4, c - 9);
					g.lineTo(c + 7, c - 11);
					g.lineTo(c + 7, c + 5);
					g.beginFill(0x24405c);
					g.drawCircle(c - 7, c + 7, 3);
					g.drawCircle(c + 4, c + 5, 3);
					g.endFill();
					if (off)
					{
						g.lineStyle(2, 0xc03030);
						g.moveTo(6, SIZE - 6);
						g.lineTo(SIZE - 6, 6);
					}
					break;
				case FULL_SCREEN:
					for each (var corner:Array in [[7, 7, 1, 1], [SIZE - 7, 7, -1, 1], [7, SIZE - 7, 1, -1], [SIZE - 7, SIZE - 7, -1, -1]])
					{
						g.moveTo(corner[0] + 6 * corner[2], corner[1]);
						g.lineTo(corner[0], corner[1]);
						g.lineTo(corner[0], corner[1] + 6 * corner[3]);
					}
					break;
				case ABOUT:
					g.drawCircle(c, c, 10);
					g.moveTo(c, c - 1);
					g.lineTo(c, c + 6);
					g.moveTo(c, c - 6);
					g.lineTo(c, c - 4);
					break;
			}
		}

		private static function drawArc(g:Graphics, cx:Number, cy:Number, radius:Number, fromDegrees:Number, toDegrees:Number):void
		{
			for (var degrees:Number = fromDegrees; degrees <= toDegrees; degrees += 10)
			{
				var radians:Number = degrees * Math.PI / 180;
				var x:Number = cx + radius * Math.cos(radians);
				var y:Number = cy - radius * Math.sin(radians);
				if (degrees == fromDegrees)
					g.moveTo(x, y);
				else
					g.lineTo(x, y);
			}
		}
	}
}
